// AES-NI block functions behind AesVanillaCipher. The round keys are the ones
// the table code builds (the decryption schedule already has InvMixColumns
// applied, as AESDEC expects), stored in AES byte order. Words are the native
// big-endian state columns of BlockCipher. Callers check aesNiSupported() first;
// rounds is 10, 12 or 14.
#pragma once

#include <cstddef>
#include <cstdint>

namespace security::detail {

bool aesNiSupported();

void aesNiEncryptBlock(const uint8_t* roundKeys, uint32_t rounds, const uint32_t* input,
                       uint32_t* output);
void aesNiDecryptBlock(const uint8_t* roundKeys, uint32_t rounds, const uint32_t* input,
                       uint32_t* output);
// The contract of BlockCipher::encryptChainedBlocks.
void aesNiEncryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
                         uint8_t* output, size_t blockCount, uint32_t* chain);
// The contract of BlockCipher::decryptChainedBlocks, eight blocks in flight.
void aesNiDecryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
                         uint8_t* output, size_t blockCount, uint32_t* chain);

} // namespace security::detail
