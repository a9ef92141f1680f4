// Cipher-block chaining (NIST SP 800-38A 6.2) over any BlockCipher, in the
// document's word order: plaintext and IV are read as big-endian 32-bit words,
// ciphertext as little-endian words. Stored ciphertext is therefore standard
// CBC ciphertext with the four bytes of every 32-bit group reversed.
#pragma once

#include "security/cipher/cipher.h"

#include <array>
#include <cstdint>
#include <memory>

namespace security {

class CBCCipher final : public Cipher {
public:
    // The chain starts all zero. A null block cipher gives an object whose
    // encrypt and decrypt return false and whose reset does nothing.
    explicit CBCCipher(std::unique_ptr<BlockCipher> blockCipher);

    // Resets the block cipher, then loads the chain from the IV as big-endian
    // words. A null IV or a zero length gives an all-zero chain; an IV shorter
    // than the block is padded with zero bytes, and bytes past the block are ignored.
    void reset(const uint8_t* iv, uint32_t ivLength) override;

    // Whole blocks only: a length that is not a multiple of the block size
    // returns false with nothing written and the chain unchanged. The chain
    // carries over between calls, so a message may be split at any block
    // boundary. Input and output may be the same buffer. No allocation.
    bool encrypt(const uint8_t* input, uint8_t* output, uint32_t length) override;
    bool decrypt(const uint8_t* input, uint8_t* output, uint32_t length) override;

private:
    bool acceptsLength(uint32_t length) const;

    uint32_t blockLength_ = 0;
    std::array<uint32_t, BlockCipher::kMaxBlockLength / 4> chain_{};
};

} // namespace security
