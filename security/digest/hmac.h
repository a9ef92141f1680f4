// HMAC (RFC 2104) over any digest class D of the framework: HMac<D> is itself
// a DigestImp (it inherits D), with the block size of D as the pad length B and
// D's output length as L. HMac<Sha2Digest> is HMAC-SHA-256 (RFC 4231 values);
// HMac<KeccakF1600Digest> pads to the Keccak-256 rate, 136 bytes.
#pragma once

#include "security/common/secure_wipe.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace security {

namespace detail {

// A digest that can hand out its chaining value after whole blocks and run
// PBKDF2's HMAC iteration from two such values (see Sha2Digest, KeccakF1600Digest).
template <typename D>
concept ChainableDigest = requires(const D& digest, typename D::ChainingState& state,
                                   uint8_t* bytes, uint32_t count) {
    { digest.exportChainingState(state) } -> std::same_as<bool>;
    D::hmacChain(state, state, bytes, bytes, count);
};

template <typename D> struct HmacPadStates { bool ready = false; };

template <ChainableDigest D> struct HmacPadStates<D> {
    typename D::ChainingState inner;
    typename D::ChainingState outer;
    bool ready = false;
};

} // namespace detail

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
        capturePadStates();
        D::update(innerPad(), padLength_);
    }

    ~HMac() override {
        secureWipe(pads_.get(), 2 * size_t{padLength_});
        secureWipe(&padStates_, sizeof padStates_);
    }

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
        capturePadStates();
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

    // PBKDF2's inner loop: count times u = MAC(u) over the full output length,
    // XORing each value into accumulator (both of outputLength() bytes). With
    // a chainable digest this runs from the pad states computed at setKey, two
    // compressions or permutations per round, without allocation or virtual
    // calls; otherwise through reset/update/finish. Leaves the object finished:
    // call reset() before the next message.
    void iterate(uint8_t* u, uint8_t* accumulator, uint32_t count) {
        if constexpr (detail::ChainableDigest<D>) {
            if (padStates_.ready) {
                D::hmacChain(padStates_.inner, padStates_.outer, u, accumulator, count);
                return;
            }
        }
        const uint32_t length = hashLength();
        uint8_t next[kMaxHashLength];
        for (uint32_t i = 0; i < count; ++i) {
            this->reset();
            D::update(u, length);
            this->finish(next, 0);
            for (uint32_t j = 0; j < length; ++j) {
                u[j] = next[j];
                accumulator[j] ^= next[j];
            }
        }
        secureWipe(next, sizeof next);
    }

    uint32_t padLength() const { return padLength_; }
    // Whether iterate() runs from precomputed pad states.
    bool hasPadStates() const { return padStates_.ready; }

private:
    // The digest's chaining values after the inner and after the outer pad
    // block, when it can export them; leaves the digest reset.
    void capturePadStates() {
        if constexpr (detail::ChainableDigest<D>) {
            D::reset();
            D::update(innerPad(), padLength_);
            bool ready = D::exportChainingState(padStates_.inner);
            D::reset();
            D::update(outerPad(), padLength_);
            ready = D::exportChainingState(padStates_.outer) && ready;
            padStates_.ready = ready && this->outputLength() == 32;
            D::reset();
        }
    }

    uint32_t hashLength() const { return std::min(this->outputLength(), kMaxHashLength); }
    uint8_t* innerPad() { return pads_.get(); }
    uint8_t* outerPad() { return pads_.get() + padLength_; }

    void fillPads() {
        std::memset(innerPad(), 0x36, padLength_);
        std::memset(outerPad(), 0x5c, padLength_);
    }

    uint32_t padLength_;
    std::unique_ptr<uint8_t[]> pads_;
    detail::HmacPadStates<D> padStates_;
};

} // namespace security
