/*
 * Runs CBC by keeping the chain between calls and leaving the block loop to the block cipher. A
 * message starts with reset, which loads the chain from the IV; encrypt or decrypt then advance
 * it. Both directions share the one chain, so switching between them needs a reset.
 */
#include "security/cipher/cbc_cipher.h"

#include "security/common/byte_order.h"

#include <algorithm>
#include <utility>

namespace security {

CBCCipher::CBCCipher(std::unique_ptr<BlockCipher> blockCipher) : Cipher(std::move(blockCipher)) {
    // The parameter hides the accessor of the same name and has already been moved from, hence
    // this->.
    if (this->blockCipher() != nullptr) {
        blockLength_ = this->blockCipher()->blockSize();
    }
}

void CBCCipher::reset(const uint8_t* iv, uint32_t ivLength) {
    BlockCipher* const cipher = blockCipher();
    if (cipher == nullptr) {
        return;
    }
    cipher->reset();
    chain_.fill(0);
    if (iv == nullptr || ivLength == 0) {
        return;
    }
    uint8_t padded[BlockCipher::kMaxBlockLength] = {};
    // With a 16-byte block, a 5-byte IV fills bytes 0 to 4 and the other 11 stay zero.
    std::copy_n(iv, std::min(ivLength, blockLength_), padded);
    for (uint32_t i = 0; i < blockLength_ / 4; ++i) {
        chain_[i] = loadBigEndian32(padded + 4 * i);
    }
}

// blockLength_ stays 0 without a block cipher, so this test also keeps encrypt and decrypt from
// dereferencing null.
bool CBCCipher::acceptsLength(uint32_t length) const {
    return blockLength_ != 0 && length % blockLength_ == 0;
}

bool CBCCipher::encrypt(const uint8_t* input, uint8_t* output, uint32_t length) {
    if (!acceptsLength(length)) {
        return false;
    }
    blockCipher()->encryptChainedBlocks(input, output, length / blockLength_, chain_.data());
    return true;
}

bool CBCCipher::decrypt(const uint8_t* input, uint8_t* output, uint32_t length) {
    if (!acceptsLength(length)) {
        return false;
    }
    blockCipher()->decryptChainedBlocks(input, output, length / blockLength_, chain_.data());
    return true;
}

} // namespace security
