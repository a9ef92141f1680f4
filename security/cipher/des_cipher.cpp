/*
 * Encrypts and decrypts single blocks with one schedule, which setKey must fill before either
 * block function is used.
 */
#include "security/cipher/des_cipher.h"

#include "security/common/secure_wipe.h"

namespace security {

// Default, minimum and maximum key length are all 8, so setKeyLength refuses anything else; the
// last 8 is the block length.
DESCipher::DESCipher() : BlockCipher(8, 8, 8, 8) {}

DESCipher::~DESCipher() {
    secureWipe(schedule_.data(), sizeof schedule_);
}

void DESCipher::setKey(const uint8_t* key) {
    detail::desKeySchedule(key, schedule_);
}

void DESCipher::encryptBlock(const uint32_t* input, uint32_t* output) {
    detail::DesHalves halves = detail::desInitialExchange(input[0], input[1]);
    detail::desForwardStage(halves, schedule_);
    detail::desFinalExchange(halves, output);
}

void DESCipher::decryptBlock(const uint32_t* input, uint32_t* output) {
    detail::DesHalves halves = detail::desInitialExchange(input[0], input[1]);
    // Decryption differs from encryption only in taking the subkeys backwards.
    detail::desReverseStage(halves, schedule_);
    detail::desFinalExchange(halves, output);
}

} // namespace security
