// The mode-object defaults and the factory from document cipher ids.
#include "security/cipher/cipher.h"

#include "security/cipher/aes_vanilla_cipher.h"
#include "security/cipher/cbc_cipher.h"
#include "security/cipher/triple_des_cipher.h"

namespace security {

// Touches only the block cipher; a mode that keeps a chain has to override this to load its IV.
void Cipher::reset(const uint8_t* /*iv*/, uint32_t /*ivLength*/) {
    if (blockCipher_ != nullptr) {
        blockCipher_->reset();
    }
}

// The null test short-circuits, so a missing algorithm and a refused length both come back as
// false.
bool Cipher::encrypt(const uint8_t* input, uint8_t* output, uint32_t length) {
    return blockCipher_ != nullptr && blockCipher_->encrypt(input, output, length);
}

bool Cipher::decrypt(const uint8_t* input, uint8_t* output, uint32_t length) {
    return blockCipher_ != nullptr && blockCipher_->decrypt(input, output, length);
}

// A null block cipher is passed on for an unknown id, and the mode object then refuses to work.
std::unique_ptr<Cipher> createCipher(uint16_t cipherId) {
    return std::make_unique<CBCCipher>(createBlockCipher(cipherId));
}

std::unique_ptr<BlockCipher> createBlockCipher(uint16_t cipherId) {
    std::unique_ptr<BlockCipher> cipher;
    switch (cipherId) {
    case kCipherTripleDes:
        cipher = std::make_unique<TripleDESCipher>();
        break;
    case kCipherAes:
        cipher = std::make_unique<AesVanillaCipher>();
        break;
    default:
        // Leaves before setCipherId, which would otherwise be called through a null pointer.
        return nullptr;
    }
    cipher->setCipherId(cipherId);
    return cipher;
}

} // namespace security
