// The salt block PBKDF2 feeds to its MAC: the salt length (host order), the
// salt, and 4 bytes that receive each block index.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace security {

struct FreeDeleter {
    void operator()(uint8_t* block) const { std::free(block); }
};

using SaltBlock = std::unique_ptr<uint8_t[], FreeDeleter>;

inline constexpr uint32_t kSaltBlockHeader = 4;

// Allocated with malloc; throws std::bad_alloc when the allocator returns nothing.
SaltBlock makeSaltBlock(const uint8_t* data, uint32_t length);

} // namespace security
