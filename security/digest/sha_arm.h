// SHA-1 and SHA-256 on the ARMv8 Cryptography Extensions (sha1c/sha1p/sha1m,
// sha256h/sha256h2 and their schedule instructions), with the contracts of the
// portable builds in sha1_compress.cpp and sha256_compress.cpp. Built only for
// little-endian arm64 (TESMERA_ARM_CRYPTO); the dispatchers run them only
// where digestVariantSupported(DigestVariant::kArmCe) and their known answers
// pass.
#pragma once

#include <cstddef>
#include <cstdint>

namespace security::detail {

namespace sha1_arm {
void compressBlocks(uint32_t state[5], const uint8_t* blocks, size_t blockCount);
} // namespace sha1_arm

namespace sha256_arm {
void compressBlocks(uint32_t state[8], const uint8_t* blocks, size_t blockCount);
// PBKDF2's iteration over HMAC-SHA-256 with everything in registers, as
// sha256HmacChain.
void hmacChain(const uint32_t inner[8], const uint32_t outer[8], uint32_t u[8],
               uint32_t accumulator[8], uint32_t count);
} // namespace sha256_arm

} // namespace security::detail
