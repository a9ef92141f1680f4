// HMAC (RFC 2104) over any digest class D of the framework: HMac<D> is itself
// a DigestImp (it inherits D), with the block size of D as the pad length B and
// D's output length as L. HMac<Sha2Digest> is HMAC-SHA-256 (RFC 4231 values);
// HMac<KeccakF1600Digest> pads to the Keccak-256 rate, 136 bytes.
#pragma once

#include "security/common/secure_wipe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace security {

template <typename D> class MsgAuthenticationCode : public D {
public:
    // Installs a key and leaves the object ready for message bytes.
    virtual void setKey(const uint8_t* key, uint32_t length) = 0;
};

template <typename D> class HMac : public MsgAuthenticationCode<D> {
public:
    static constexpr uint32_t kMaxHashLength = 64;

    // Keyed with the empty key, ready for message bytes. The output length and
    // the pad length are fixed from here on.
    HMac() : padLength_(D::blockSize()), pads_(new uint8_t[2 * size_t{padLength_}]) {
        fillPads();
        D::update(innerPad(), padLength_);
    }

    ~HMac() override { secureWipe(pads_.get(), 2 * size_t{padLength_}); }

    // Keys longer than the pad length are replaced by their hash; a key of
    // exactly the pad length is used as it is.
    void setKey(const uint8_t* key, uint32_t length) override {
        fillPads();
        uint8_t hashedKey[kMaxHashLength];
        if (length > padLength_) {
            D::reset();
            D::update(key, length);
            D::finish(hashedKey, 0);
            key = hashedKey;
            length = hashLength();
        }
        for (uint32_t i = 0; i < length; ++i) {
            innerPad()[i] ^= key[i];
            outerPad()[i] ^= key[i];
        }
        secureWipe(hashedKey, sizeof hashedKey);
        this->reset();
    }

    // Back to the keyed start state, no message bytes absorbed.
    void reset() override {
        D::reset();
        D::update(innerPad(), padLength_);
    }

    // Writes the MAC's first outputLength bytes (all of them when 0). Call
    // reset() before the next message.
    void finish(uint8_t* output, uint32_t outputLength) override {
        uint8_t innerHash[kMaxHashLength];
        D::finish(innerHash, 0);
        D::reset();
        D::update(outerPad(), padLength_);
        D::update(innerHash, hashLength());
        D::finish(output, outputLength);
        secureWipe(innerHash, sizeof innerHash);
    }

    uint32_t padLength() const { return padLength_; }

private:
    uint32_t hashLength() const { return std::min(this->outputLength(), kMaxHashLength); }
    uint8_t* innerPad() { return pads_.get(); }
    uint8_t* outerPad() { return pads_.get() + padLength_; }

    void fillPads() {
        std::memset(innerPad(), 0x36, padLength_);
        std::memset(outerPad(), 0x5c, padLength_);
    }

    uint32_t padLength_;
    std::unique_ptr<uint8_t[]> pads_;
};

} // namespace security
