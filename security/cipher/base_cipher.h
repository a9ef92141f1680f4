// The algorithm side of the cipher tree: BaseCipher, BlockCipher, StreamCipher.
// Key lengths are in bytes. Results are booleans; nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>

namespace security {

class BaseCipher {
public:
    virtual ~BaseCipher() = default;
    BaseCipher(const BaseCipher&) = delete;
    BaseCipher& operator=(const BaseCipher&) = delete;

    virtual uint32_t blockSize() const = 0;
    virtual bool isStreamCipher() const = 0;
    // Accepts minKeyLength..maxKeyLength inclusive; a refusal keeps the old length.
    virtual bool setKeyLength(uint32_t length);
    // Reads exactly keyLength() bytes.
    virtual void setKey(const uint8_t* key) = 0;
    // Forgets state derived for one direction of use (AES's lazy schedule).
    virtual void reset() {}
    virtual bool encrypt(const uint8_t* input, uint8_t* output, uint32_t length) = 0;
    virtual bool decrypt(const uint8_t* input, uint8_t* output, uint32_t length) = 0;

    uint32_t keyLength() const { return keyLength_; }
    uint32_t minKeyLength() const { return minKeyLength_; }
    uint32_t maxKeyLength() const { return maxKeyLength_; }
    uint32_t cipherId() const { return cipherId_; }
    void setCipherId(uint32_t id) { cipherId_ = id; }

protected:
    BaseCipher(uint32_t keyLength, uint32_t minKeyLength, uint32_t maxKeyLength)
        : keyLength_(keyLength), minKeyLength_(minKeyLength), maxKeyLength_(maxKeyLength) {}

private:
    uint32_t keyLength_;
    uint32_t minKeyLength_;
    uint32_t maxKeyLength_;
    uint32_t cipherId_ = 0;
};

class BlockCipher : public BaseCipher {
public:
    uint32_t blockSize() const final { return blockLength_; }
    bool isStreamCipher() const final { return false; }

    // Electronic codebook over whole blocks, words big-endian. A length that is
    // not a multiple of blockSize() returns false and writes nothing.
    bool encrypt(const uint8_t* input, uint8_t* output, uint32_t length) override;
    bool decrypt(const uint8_t* input, uint8_t* output, uint32_t length) override;

    // One block as blockSize()/4 native words; input and output may alias.
    virtual void encryptBlock(const uint32_t* input, uint32_t* output) = 0;
    virtual void decryptBlock(const uint32_t* input, uint32_t* output) = 0;

    // CBC decryption (SP 800-38A 6.2) of blockCount whole blocks in the stored word
    // order of CBCCipher: ciphertext words little-endian, plaintext words big-endian.
    // chain holds blockSize()/4 native words, is XORed into the first block and ends
    // as the last ciphertext block. Input and output may be the same buffer. The
    // default runs decryptBlock once per block; a cipher with a faster multi-block
    // path overrides it and must give the same bytes.
    virtual void decryptChainedBlocks(const uint8_t* input, uint8_t* output, size_t blockCount,
                                      uint32_t* chain);
    // CBC encryption (SP 800-38A 6.2) in the same word orders: plaintext words
    // big-endian, ciphertext words little-endian; chain is XORed into the first
    // block and ends as the last ciphertext block. Input and output may be the
    // same buffer. The default runs encryptBlock once per block; an override
    // must give the same bytes.
    virtual void encryptChainedBlocks(const uint8_t* input, uint8_t* output, size_t blockCount,
                                      uint32_t* chain);

    // Largest block any cipher here uses; mode objects size their temporaries by it.
    static constexpr uint32_t kMaxBlockLength = 32;

protected:
    // blockLength is a multiple of 4, at most kMaxBlockLength.
    BlockCipher(uint32_t keyLength, uint32_t minKeyLength, uint32_t maxKeyLength,
                uint32_t blockLength)
        : BaseCipher(keyLength, minKeyLength, maxKeyLength), blockLength_(blockLength) {}

private:
    uint32_t blockLength_;
};

// Part of the tree only: no stream cipher is implemented and no cipher id selects one.
class StreamCipher : public BaseCipher {
public:
    uint32_t blockSize() const final { return 0; }
    bool isStreamCipher() const final { return true; }
    bool encrypt(const uint8_t* input, uint8_t* output, uint32_t length) override {
        encryptStream(input, output, length);
        return true;
    }
    bool decrypt(const uint8_t* input, uint8_t* output, uint32_t length) override {
        decryptStream(input, output, length);
        return true;
    }
    virtual void encryptStream(const uint8_t* input, uint8_t* output, uint32_t length) = 0;
    virtual void decryptStream(const uint8_t* input, uint8_t* output, uint32_t length) = 0;

protected:
    using BaseCipher::BaseCipher;
};

} // namespace security
