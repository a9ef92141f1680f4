// The shared parts of the algorithm tree: the key-length rule, the
// electronic-codebook loop and the one-block-at-a-time CBC decryption.
#include "security/cipher/base_cipher.h"

#include "security/common/byte_order.h"

#include <array>

namespace security {
namespace {

// 32 / 4 gives 8 words, the room each local block below has. The loops take their word count from
// blockSize() without checking it again, so a longer block would overrun these arrays.
constexpr uint32_t kMaxBlockWords = BlockCipher::kMaxBlockLength / 4;
using BlockWords = std::array<uint32_t, kMaxBlockWords>;
using BlockFunction = void (BlockCipher::*)(const uint32_t*, uint32_t*);

// Zero is tested first because a remainder by zero is undefined. A length of 0 counts as whole
// blocks, so an empty call succeeds without touching a buffer; 24 bytes with a 16-byte block leave
// 8 and are refused.
bool isWholeBlocks(uint32_t length, uint32_t blockLength) {
    return blockLength != 0 && length % blockLength == 0;
}

void loadBigEndianBlock(const uint8_t* bytes, uint32_t* words, uint32_t wordCount) {
    for (uint32_t i = 0; i < wordCount; ++i) {
        words[i] = loadBigEndian32(bytes + 4 * i);
    }
}

void storeBigEndianBlock(uint8_t* bytes, const uint32_t* words, uint32_t wordCount) {
    for (uint32_t i = 0; i < wordCount; ++i) {
        storeBigEndian32(bytes + 4 * i, words[i]);
    }
}

// Each block is loaded into a local copy before anything is written, so the
// input and output may be the same buffer.
bool runCodebook(BlockCipher& cipher, BlockFunction blockFunction, const uint8_t* input,
                 uint8_t* output, uint32_t length) {
    const uint32_t blockLength = cipher.blockSize();
    if (!isWholeBlocks(length, blockLength)) {
        return false;
    }
    const uint32_t wordCount = blockLength / 4;
    BlockWords block{};
    // The length is an exact multiple by now, so offset lands on it and the loop ends without
    // wrapping, even near the top of the 32-bit range.
    for (uint32_t offset = 0; offset < length; offset += blockLength) {
        loadBigEndianBlock(input + offset, block.data(), wordCount);
        (cipher.*blockFunction)(block.data(), block.data());
        storeBigEndianBlock(output + offset, block.data(), wordCount);
    }
    return true;
}

} // namespace

// Changes only the stored length, so the key has to be set afterwards: setKey reads keyLength()
// bytes. Limits of 16 and 32 admit 17 and refuse 15.
bool BaseCipher::setKeyLength(uint32_t length) {
    if (length < minKeyLength_ || length > maxKeyLength_) {
        return false;
    }
    keyLength_ = length;
    return true;
}

// The member pointer names a virtual function, so the call inside runCodebook reaches the derived
// cipher's encryptBlock.
bool BlockCipher::encrypt(const uint8_t* input, uint8_t* output, uint32_t length) {
    return runCodebook(*this, &BlockCipher::encryptBlock, input, output, length);
}

bool BlockCipher::decrypt(const uint8_t* input, uint8_t* output, uint32_t length) {
    return runCodebook(*this, &BlockCipher::decryptBlock, input, output, length);
}

void BlockCipher::encryptChainedBlocks(const uint8_t* input, uint8_t* output, size_t blockCount,
                                       uint32_t* chain) {
    const uint32_t blockLength = blockSize();
    const uint32_t wordCount = blockLength / 4;
    for (size_t block = 0; block < blockCount; ++block) {
        const uint8_t* in = input + block * blockLength;
        uint8_t* out = output + block * blockLength;
        for (uint32_t i = 0; i < wordCount; ++i) {
            // The whole plaintext block is folded into chain before any output is stored, which is
            // what lets input and output coincide.
            chain[i] ^= loadBigEndian32(in + 4 * i);
        }
        // Encrypting in place leaves the ciphertext in chain, where the next block or the next
        // call needs it.
        encryptBlock(chain, chain);
        for (uint32_t i = 0; i < wordCount; ++i) {
            // The word 0x11223344 is stored as the bytes 44 33 22 11.
            storeLittleEndian32(out + 4 * i, chain[i]);
        }
    }
}

// The ciphertext words are taken before the plaintext is stored, which keeps
// in-place decryption correct.
void BlockCipher::decryptChainedBlocks(const uint8_t* input, uint8_t* output, size_t blockCount,
                                       uint32_t* chain) {
    const uint32_t blockLength = blockSize();
    const uint32_t wordCount = blockLength / 4;
    BlockWords ciphertext{};
    BlockWords plaintext{};
    for (size_t block = 0; block < blockCount; ++block) {
        const uint8_t* in = input + block * blockLength;
        uint8_t* out = output + block * blockLength;
        for (uint32_t i = 0; i < wordCount; ++i) {
            ciphertext[i] = loadLittleEndian32(in + 4 * i);
        }
        decryptBlock(ciphertext.data(), plaintext.data());
        for (uint32_t i = 0; i < wordCount; ++i) {
            // The old chain word must be used here before the next line replaces it with this
            // block's ciphertext.
            storeBigEndian32(out + 4 * i, plaintext[i] ^ chain[i]);
            chain[i] = ciphertext[i];
        }
    }
}

} // namespace security
