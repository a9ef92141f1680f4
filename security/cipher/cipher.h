// The mode side of the cipher tree and the factory that maps a document's
// cipher id to a CBC mode object: 4 Triple DES, 5 AES, anything else none.
#pragma once

#include "security/cipher/base_cipher.h"

#include <cstdint>
#include <memory>

namespace security {

enum CipherId : uint16_t {
    kCipherTripleDes = 4,
    kCipherAes = 5,
};

class Cipher {
public:
    explicit Cipher(std::unique_ptr<BlockCipher> blockCipher)
        : blockCipher_(std::move(blockCipher)) {}
    virtual ~Cipher() = default;
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // Starts a new message. The default resets the block cipher and ignores the IV.
    virtual void reset(const uint8_t* iv, uint32_t ivLength);
    virtual bool encrypt(const uint8_t* input, uint8_t* output, uint32_t length);
    virtual bool decrypt(const uint8_t* input, uint8_t* output, uint32_t length);

    // The owned block cipher, or null when the cipher id named no algorithm.
    BlockCipher* blockCipher() const { return blockCipher_.get(); }

private:
    std::unique_ptr<BlockCipher> blockCipher_;
};

// Never null; blockCipher() is null when the id names no algorithm.
std::unique_ptr<Cipher> createCipher(uint16_t cipherId);
// Null when the id names no algorithm; otherwise class defaults with cipherId stored.
std::unique_ptr<BlockCipher> createBlockCipher(uint16_t cipherId);

} // namespace security
