// CBC decryption on the 256-bit VAES instructions: two AES blocks per ymm
// register, sixteen in flight. Same round keys and word order as aes_ni.h.
// Callers check vaesSupported() first; rounds is 10, 12 or 14.
#pragma once

#include <cstddef>
#include <cstdint>

namespace security::detail {

// VAES with AVX2 and AES-NI, and an operating system that saves the ymm
// registers (XCR0 bits 1 and 2).
bool vaesSupported();

// The contract of BlockCipher::decryptChainedBlocks. Blocks past the last
// whole group of sixteen are left to the AES-NI code.
void vaesDecryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
                        uint8_t* output, size_t blockCount, uint32_t* chain);

} // namespace security::detail
