// The block cipher of document cipher id 4: the DES-family block function of
// des_core.h run over one key (8 bytes) or three stages (16 or 24 bytes) as a
// single sequence of 48 rounds, with no exchange steps between the stages. It
// is not the TDEA of NIST SP 800-67 and gives different output.
#pragma once

#include "security/cipher/base_cipher.h"
#include "security/cipher/des_core.h"

namespace security {

class TripleDESCipher final : public BlockCipher {
public:
    TripleDESCipher();
    ~TripleDESCipher() override;

    // Only 8, 16 and 24 pass, and then only within the class bounds.
    bool setKeyLength(uint32_t length) override;
    // Computes the schedules at once: K1, K2, K3 from bytes 0, 8 and 16 for 24
    // bytes; K3 is K1 for 16 bytes; K1 alone for 8.
    void setKey(const uint8_t* key) override;

    // One stage when keyLength() is 8, three otherwise (read on every call):
    // encryption K1, K2 reversed, K3; decryption K3 reversed, K2, K1 reversed.
    void encryptBlock(const uint32_t* input, uint32_t* output) override;
    void decryptBlock(const uint32_t* input, uint32_t* output) override;
    // Four blocks at a time through the rounds; same bytes as one at a time.
    void decryptChainedBlocks(const uint8_t* input, uint8_t* output, size_t blockCount,
                              uint32_t* chain) override;

private:
    void decryptStages(detail::DesHalvesGroup& group) const;

    bool isSingleStage() const { return keyLength() == 8; }

    detail::DesSchedule k1_{};
    detail::DesSchedule k2_{};
    detail::DesSchedule k3_{};
};

} // namespace security
