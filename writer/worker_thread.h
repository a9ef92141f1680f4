// A thread with a small stack of its own, mapped when it starts and unmapped
// when it is joined, so that under an address-space limit a thread given up
// gives its room back (the system's default stacks are several MiB each, and
// the C library keeps those of finished threads mapped for reuse).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace writer {

// Far more than the writer's threads take (deflate, encryption, reading),
// sanitizers included.
constexpr size_t kWorkerStackSize = 1024 * 1024;

class WorkerThread {
public:
    WorkerThread() = default;
    // Joins a thread still running.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs body on a new thread; false, and nothing started, when the system
    // gives no stack or no thread (a memory or process limit). body must not
    // throw. Only when no thread is running.
    bool start(std::function<void()> body);
    // Waits for the thread to end and unmaps its stack; nothing when none runs.
    void join();
    bool running() const { return stack_ != nullptr; }

private:
    static void* run(void* thread);

    std::function<void()> body_;
    pthread_t thread_{};
    void* stack_ = nullptr; // the mapping, guard page first
    size_t mappedSize_ = 0;
};

} // namespace writer
