// AES on the ARMv8 Cryptography Extensions (aese/aesd with aesmc/aesimc)
// behind AesVanillaCipher. The same round keys as aes_ni.h: the table code's,
// in AES byte order, the decryption schedule with InvMixColumns applied
// (aesd followed by aesimc is the equivalent inverse cipher's round as well).
// Words are the native big-endian state columns of BlockCipher. Built only for
// little-endian arm64 (TESMERA_ARM_CRYPTO); callers check aesArmSupported()
// first; rounds is 10, 12 or 14.
#pragma once

#include <cstddef>
#include <cstdint>

namespace security::detail {

// The AES instructions as the kernel reports them (HWCAP_AES).
bool aesArmSupported();

void aesArmEncryptBlock(const uint8_t* roundKeys, uint32_t rounds, const uint32_t* input,
                        uint32_t* output);
void aesArmDecryptBlock(const uint8_t* roundKeys, uint32_t rounds, const uint32_t* input,
                        uint32_t* output);
// The contract of BlockCipher::encryptChainedBlocks.
void aesArmEncryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
                          uint8_t* output, size_t blockCount, uint32_t* chain);
// The contract of BlockCipher::decryptChainedBlocks, eight blocks in flight.
void aesArmDecryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
                          uint8_t* output, size_t blockCount, uint32_t* chain);

} // namespace security::detail
