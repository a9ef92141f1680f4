#include "writer/worker_thread.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace writer {
namespace {

size_t pageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

size_t stackSize() {
    const long least = ::sysconf(_SC_THREAD_STACK_MIN);
    return std::max(kWorkerStackSize, least > 0 ? static_cast<size_t>(least) : 0);
}

// Owns pthread attributes for one start.
class Attributes {
public:
    Attributes() : ready_(::pthread_attr_init(&attributes_) == 0) {}
    ~Attributes() {
        if (ready_) {
            ::pthread_attr_destroy(&attributes_);
        }
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    pthread_attr_t* withStack(void* base, size_t size) {
        if (!ready_ || ::pthread_attr_setstack(&attributes_, base, size) != 0) {
            return nullptr;
        }
        return &attributes_;
    }

private:
    pthread_attr_t attributes_;
    bool ready_;
};

} // namespace

WorkerThread::~WorkerThread() {
    join();
}

bool WorkerThread::start(std::function<void()> body) {
    if (running()) {
        return false;
    }
    const size_t guard = pageSize();
    const size_t size = (stackSize() + guard - 1) / guard * guard;
    void* const mapping = ::mmap(nullptr, guard + size, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) {
        return false;
    }
    // A stack we map has no guard of its own: an overflow must fault here.
    ::mprotect(mapping, guard, PROT_NONE);
    body_ = std::move(body);
    Attributes attributes;
    pthread_attr_t* const withStack =
        attributes.withStack(static_cast<char*>(mapping) + guard, size);
    if (withStack == nullptr ||
        ::pthread_create(&thread_, withStack, &WorkerThread::run, this) != 0) {
        ::munmap(mapping, guard + size);
        body_ = nullptr;
        return false;
    }
    stack_ = mapping;
    mappedSize_ = guard + size;
    return true;
}

void WorkerThread::join() {
    if (!running()) {
        return;
    }
    ::pthread_join(thread_, nullptr);
    ::munmap(stack_, mappedSize_);
    stack_ = nullptr;
    body_ = nullptr;
}

void* WorkerThread::run(void* thread) {
    static_cast<WorkerThread*>(thread)->body_();
    return nullptr;
}

} // namespace writer
