#include "reader/out_of_memory.h"

#include "cli/default_messages.h"
#include "codec/decode_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace reader {
namespace {

// Enough for the exception, the unwinding and the report, and large enough
// for malloc to map it on its own, so that freeing it gives the address
// space back.
constexpr size_t kReserveSize = 256 * 1024;

std::atomic<void*> reserve{nullptr};

void releaseReserve() {
    void* const block = reserve.exchange(nullptr);
    if (block != nullptr) {
        std::free(block);
        return; // operator new tries again
    }
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

} // namespace

bool setAsideMemoryReserve() {
    void* const block = std::malloc(kReserveSize);
    if (block == nullptr) {
        return false;
    }
    // Touched, so that the block is really there when it is needed.
    static_cast<volatile char*>(block)[0] = 0;
    reserve.store(block);
    std::set_new_handler(releaseReserve);
    return true;
}

int reportOutOfMemory(std::FILE* stream) {
    std::fflush(stdout);
    std::fprintf(stream, "Decoding error code : %d\n%s\n", codec::kErrorOutOfMemory,
                 cli::defaultMessageText("outOfMemory"));
    std::fflush(stream);
    return codec::kErrorOutOfMemory;
}

} // namespace reader
