// Single-key form of the DES-family block function of TripleDESCipher: an
// 8-byte block, an 8-byte key and one schedule. No document cipher id selects it.
#pragma once

#include "security/cipher/base_cipher.h"
#include "security/cipher/des_core.h"

namespace security {

class DESCipher final : public BlockCipher {
public:
    DESCipher();
    ~DESCipher() override;

    // Reads 8 bytes and computes the schedule at once.
    void setKey(const uint8_t* key) override;
    void encryptBlock(const uint32_t* input, uint32_t* output) override;
    void decryptBlock(const uint32_t* input, uint32_t* output) override;

private:
    detail::DesSchedule schedule_{};
};

} // namespace security
