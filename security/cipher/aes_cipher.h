// The abstract AES block cipher (FIPS 197): a 16-byte block and keys of 16 to
// 32 bytes, of which 16, 24 and 32 have a key schedule.
#pragma once

#include "security/cipher/base_cipher.h"

namespace security {

class AESCipher : public BlockCipher {
protected:
    static constexpr uint32_t kBlockLength = 16;
    static constexpr uint32_t kMinKeyLength = 16;
    static constexpr uint32_t kMaxKeyLength = 32;

    AESCipher() : BlockCipher(kMaxKeyLength, kMinKeyLength, kMaxKeyLength, kBlockLength) {}
};

} // namespace security
