#include "security/cipher/triple_des_cipher.h"

#include "security/common/secure_wipe.h"

namespace security {

using detail::DesHalves;

TripleDESCipher::TripleDESCipher() : BlockCipher(24, 8, 24, 8) {}

TripleDESCipher::~TripleDESCipher() {
    secureWipe(k1_.data(), sizeof k1_);
    secureWipe(k2_.data(), sizeof k2_);
    secureWipe(k3_.data(), sizeof k3_);
}

bool TripleDESCipher::setKeyLength(uint32_t length) {
    const bool isKeyingOption = length == 8 || length == 16 || length == 24;
    return isKeyingOption && BlockCipher::setKeyLength(length);
}

void TripleDESCipher::setKey(const uint8_t* key) {
    detail::desKeySchedule(key, k1_);
    if (isSingleStage()) {
        return;
    }
    detail::desKeySchedule(key + 8, k2_);
    detail::desKeySchedule(keyLength() == 24 ? key + 16 : key, k3_);
}

void TripleDESCipher::encryptBlock(const uint32_t* input, uint32_t* output) {
    DesHalves halves = detail::desInitialExchange(input[0], input[1]);
    detail::desForwardStage(halves, k1_);
    if (!isSingleStage()) {
        detail::desReverseStage(halves, k2_);
        detail::desForwardStage(halves, k3_);
    }
    detail::desFinalExchange(halves, output);
}

void TripleDESCipher::decryptBlock(const uint32_t* input, uint32_t* output) {
    DesHalves halves = detail::desInitialExchange(input[0], input[1]);
    if (isSingleStage()) {
        detail::desReverseStage(halves, k1_);
    } else {
        detail::desReverseStage(halves, k3_);
        detail::desForwardStage(halves, k2_);
        detail::desReverseStage(halves, k1_);
    }
    detail::desFinalExchange(halves, output);
}

} // namespace security
