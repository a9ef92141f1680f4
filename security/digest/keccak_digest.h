// Keccak-224/256/384/512 over Keccak-f[1600] with the multi-rate padding of the
// Keccak submission (first padding byte 0x01, last byte of the block ORed with
// 0x80). This is not FIPS 202 SHA-3, which pads with 0x06: the values differ
// for every message. Registry id 7 is Keccak-256.
#pragma once

#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"
#include "security/digest/digest_imp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace security {

namespace detail {

// The 24-round Keccak-f[1600] permutation on 25 lanes; lane x + 5y holds state
// bytes 8(x + 5y) .. 8(x + 5y) + 7 in little-endian order.
void keccakF1600(uint64_t lanes[25]);

// PBKDF2's iteration over HMAC-Keccak-256 from the states after the inner and
// outer pad blocks: count times u = HMAC(u), accumulator ^= u, with u and
// accumulator as four little-endian lanes. Two permutations per iteration.
void keccak256HmacChain(const uint64_t inner[25], const uint64_t outer[25], uint64_t u[4],
                        uint64_t accumulator[4], uint32_t count);

// Name of the permutation variant chosen for this CPU.
const char* keccakImplementationName();

template <unsigned B, unsigned C, unsigned D> struct KeccakSpongeTraits {
    static_assert(B == 1600, "only Keccak-f[1600] is provided");
    static_assert((B - C) % 64 == 0 && D / 8 < (B - C) / 8, "whole-lane rate above the output");
    static constexpr uint32_t kStateBytes = B / 8;
    static constexpr uint32_t kRate = (B - C) / 8;
    static constexpr uint32_t kRateLanes = kRate / 8;
    static constexpr uint32_t kOutputSize = D / 8;
};

// pad10*1 with the submission's domain byte: 0x01 after the message, 0x80 in
// the block's last byte (one byte 0x81 when a single byte is free).
template <typename Traits> struct KeccakPad101Policy {
    static void pad(uint8_t* queue, uint32_t queuedLength) {
        std::memset(queue + queuedLength, 0, Traits::kRate - queuedLength);
        queue[queuedLength] = 0x01;
        queue[Traits::kRate - 1] |= 0x80;
    }
};

template <unsigned B, unsigned C, unsigned D, typename Traits = KeccakSpongeTraits<B, C, D>,
          typename Pad = KeccakPad101Policy<Traits>>
class KeccakSponge {
public:
    static constexpr uint32_t kRate = Traits::kRate;
    static constexpr uint32_t kOutputSize = Traits::kOutputSize;

    KeccakSponge() { clear(); }
    ~KeccakSponge() {
        secureWipe(state_, sizeof state_);
        secureWipe(queue_, sizeof queue_);
    }
    KeccakSponge(const KeccakSponge&) = delete;
    KeccakSponge& operator=(const KeccakSponge&) = delete;

    void clear() {
        std::memset(state_, 0, sizeof state_);
        std::memset(queue_, 0, sizeof queue_);
        queuedLength_ = 0;
    }

    void absorb(const uint8_t* data, uint32_t length) {
        if (length == 0) {
            return;
        }
        if (queuedLength_ != 0) {
            const uint32_t taken = std::min(kRate - queuedLength_, length);
            std::memcpy(queue_ + queuedLength_, data, taken);
            queuedLength_ += taken;
            data += taken;
            length -= taken;
            if (queuedLength_ < kRate) {
                return;
            }
            absorbBlock(queue_);
            queuedLength_ = 0;
        }
        for (; length >= kRate; data += kRate, length -= kRate) {
            absorbBlock(data); // straight from the caller's data
        }
        std::memcpy(queue_, data, length);
        queuedLength_ = length;
    }

    void squeeze(uint8_t* output, uint32_t outputLength) {
        Pad::pad(queue_, queuedLength_);
        absorbBlock(queue_);
        queuedLength_ = 0;
        const uint32_t written =
            outputLength == 0 ? kOutputSize : std::min(outputLength, kOutputSize);
        uint8_t full[kOutputSize + 7];
        for (uint32_t lane = 0; lane * 8 < written; ++lane) {
            storeLittleEndian64(full + 8 * lane, state_[lane]);
        }
        std::memcpy(output, full, written);
        secureWipe(full, sizeof full);
    }

    const uint64_t* lanes() const { return state_; }
    // True when every byte absorbed so far went through the permutation.
    bool blockAligned() const { return queuedLength_ == 0; }

private:
    void absorbBlock(const uint8_t* block) {
        for (uint32_t lane = 0; lane < Traits::kRateLanes; ++lane) {
            state_[lane] ^= loadLittleEndian64(block + 8 * lane);
        }
        keccakF1600(state_);
    }

    uint64_t state_[25];
    uint8_t queue_[kRate];
    uint32_t queuedLength_;
};

} // namespace detail

class KeccakSpongeImp {
public:
    virtual ~KeccakSpongeImp() = default;
    virtual void reset() = 0;
    virtual void update(const uint8_t* data, uint32_t length) = 0;
    // First outputLength bytes (outputSize() when 0, at most outputSize()). Does not reset.
    virtual void finish(uint8_t* output, uint32_t outputLength) = 0;
    virtual uint32_t blockSize() const = 0; // the rate in bytes
    virtual uint32_t outputSize() const = 0;
};

template <typename S> class KeccakSpongeBridge final : public KeccakSpongeImp, public S {
public:
    void reset() override { S::clear(); }
    void update(const uint8_t* data, uint32_t length) override { S::absorb(data, length); }
    void finish(uint8_t* output, uint32_t outputLength) override {
        S::squeeze(output, outputLength);
    }
    uint32_t blockSize() const override { return S::kRate; }
    uint32_t outputSize() const override { return S::kOutputSize; }
};

using Keccak224Sponge = detail::KeccakSponge<1600, 448, 224>;
using Keccak256Sponge = detail::KeccakSponge<1600, 512, 256>;
using Keccak384Sponge = detail::KeccakSponge<1600, 768, 384>;
using Keccak512Sponge = detail::KeccakSponge<1600, 1024, 512>;

class KeccakF1600Digest : public DigestImp {
public:
    static constexpr uint32_t kDefaultOutputLength = 32;

    // 0 means the default, Keccak-256; 28, 32, 48, 64 pick the width.
    explicit KeccakF1600Digest(uint32_t outputLength = 0);
    ~KeccakF1600Digest() override;

    void reset() override { engine_->reset(); }
    void update(const uint8_t* data, uint32_t length) override { engine_->update(data, length); }
    void finish(uint8_t* output, uint32_t outputLength) override {
        engine_->finish(output, outputLength);
    }
    uint32_t blockSize() const override { return engine_->blockSize(); }
    // 28, 32, 48, 64: a new engine in its initial state (input held so far is lost).
    bool applyOutputLength(uint32_t length) override;

    // For HMAC's precomputed pad states: the Keccak-256 state, available when
    // only whole rate blocks have been absorbed.
    using ChainingState = uint64_t[25];
    bool exportChainingState(ChainingState& state) const;
    static void hmacChain(const ChainingState& inner, const ChainingState& outer, uint8_t* u,
                          uint8_t* accumulator, uint32_t count);

private:
    std::unique_ptr<KeccakSpongeImp> engine_;
};

} // namespace security
