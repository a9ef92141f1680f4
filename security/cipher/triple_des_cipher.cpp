/*
 * Runs a block cipher in one or three keyed stages, the count following from the key length. The
 * length has to be set before the key, because setKey uses it to decide how many schedules to
 * derive, and the block methods consult it again to pick the stages. Single blocks pass through an
 * initial exchange, the stages and a final exchange. Chained decryption does the same for whole
 * groups, XORs in the preceding ciphertext and leaves any remainder to the base class, with the
 * chain words carrying state between them.
 */
#include "security/cipher/triple_des_cipher.h"

#include "security/common/byte_order.h"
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
    // The base class sees only these three lengths, so 12 is refused here even though it lies
    // between 8 and 24.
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

void TripleDESCipher::decryptStages(detail::DesHalvesGroup& group) const {
    if (isSingleStage()) {
        // The stage order must match decryptBlock, or blocks decrypted in groups would differ from
        // those handled singly.
        detail::desReverseStage(group, k1_);
        return;
    }
    detail::desReverseStage(group, k3_);
    detail::desForwardStage(group, k2_);
    detail::desReverseStage(group, k1_);
}

// All ciphertext words of a group are read before any plaintext is stored, so
// the buffers may be the same; the remainder goes one block at a time.
void TripleDESCipher::decryptChainedBlocks(const uint8_t* input, uint8_t* output, size_t blockCount,
                                           uint32_t* chain) {
    constexpr size_t kGroup = detail::kDesBlocksInFlight;
    size_t block = 0;
    // With groups of four, ten blocks make two passes and leave two for the base class; fewer than
    // four skip the loop.
    for (; block + kGroup <= blockCount; block += kGroup) {
        const uint8_t* in = input + 8 * block;
        uint8_t* out = output + 8 * block;
        // Row 0 holds the block before the group, so row i is what plaintext block i is XORed
        // with, and row i + 1 is its own ciphertext.
        uint32_t ciphertext[kGroup + 1][2] = {{chain[0], chain[1]}};
        detail::DesHalvesGroup group;
        for (size_t i = 0; i < kGroup; ++i) {
            ciphertext[i + 1][0] = loadLittleEndian32(in + 8 * i);
            ciphertext[i + 1][1] = loadLittleEndian32(in + 8 * i + 4);
            group[i] = detail::desInitialExchange(ciphertext[i + 1][0], ciphertext[i + 1][1]);
        }
        decryptStages(group);
        for (size_t i = 0; i < kGroup; ++i) {
            uint32_t plain[2];
            detail::desFinalExchange(group[i], plain);
            storeBigEndian32(out + 8 * i, plain[0] ^ ciphertext[i][0]);
            storeBigEndian32(out + 8 * i + 4, plain[1] ^ ciphertext[i][1]);
        }
        // The group's last ciphertext block seeds the next group, or the base class call below.
        chain[0] = ciphertext[kGroup][0];
        chain[1] = ciphertext[kGroup][1];
    }
    BlockCipher::decryptChainedBlocks(input + 8 * block, output + 8 * block, blockCount - block,
                                      chain);
}

} // namespace security
