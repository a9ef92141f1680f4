/*
 * Lays out length, salt and index field in one allocation, so that salt and index can be fed to a
 * MAC as one contiguous run.
 */
#include "security/kdf/salt_block.h"

#include <cstring>
#include <new>

namespace security {

SaltBlock makeSaltBlock(const uint8_t* data, uint32_t length) {
    const size_t size = kSaltBlockHeader + size_t{length} + 4;
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(block, &length, kSaltBlockHeader); // host byte order, never stored
    // An empty salt may have null data, since the copy is then skipped.
    if (length != 0) {
        std::memcpy(block + kSaltBlockHeader, data, length);
    }
    std::memset(block + kSaltBlockHeader + length, 0, 4);
    return SaltBlock(block);
}

} // namespace security
