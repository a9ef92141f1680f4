// PBKDF2 (RFC 8018, section 5.2) over an HMac, in the form the key set-up
// uses: the first update keys the MAC, later updates are message bytes that
// precede the salt in the first HMAC of block 1. With chainedBlocks 1, block
// i >= 2 is T(i-1) XOR HMAC(P, S || BE32(i)) instead of a full iteration; any
// other value iterates every block as RFC 8018 does.
//
// PasswordKdfAdapter swaps the first two inputs: the password (second update)
// becomes the key, the user name (first update) a prefix of block 1's message.
// With an empty user name, block 1 is standard PBKDF2's first block.
#pragma once

#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"
#include "security/kdf/key_derivation_function.h"
#include "security/kdf/salt_block.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace security {

template <typename M> class PbKdf2 : public PasswordKeyDerivationFunction {
public:
    static constexpr uint32_t kMaxMacLength = 64;

    PbKdf2(const uint8_t* salt, uint32_t saltLength, uint32_t iterations, uint32_t chainedBlocks)
        : chainedBlocks_(chainedBlocks), saltBlock_(makeSaltBlock(salt, saltLength)),
          saltLength_(saltLength), iterations_(iterations),
          macLength_(std::min(mac_.outputLength(), kMaxMacLength) & ~3u) {
        std::memset(accumulator_, 0, sizeof accumulator_);
    }

    ~PbKdf2() override { secureWipe(accumulator_, sizeof accumulator_); }

    // Counts of 0 or below (negative counts arrive as huge unsigned values)
    // define no key; callers check before deriving.
    static bool acceptsIterations(int64_t count) {
        return count >= 1 && count <= std::numeric_limits<int32_t>::max();
    }
    bool valid() const { return acceptsIterations(iterations_); }

    // Starts over: the next update installs a key again.
    void reset() override {
        blockIndex_ = 0;
        keySet_ = false;
        mac_.reset();
    }

    void update(const uint8_t* data, uint32_t length) override {
        if (!keySet_) {
            mac_.setKey(data, length);
            keySet_ = true;
            return;
        }
        mac_.update(data, length);
    }

    // Writes length bytes; a later derive continues with the next block, the
    // unused rest of the last block is discarded.
    void derive(uint8_t* output, uint32_t length) override {
        if (blockIndex_ == 0) {
            blockIndex_ = 1;
            computeBlock(1, iterations_);
            output = emit(output, length);
        }
        while (length != 0) {
            mac_.reset();
            ++blockIndex_;
            computeBlock(blockIndex_, chainedBlocks_ == 1 ? 0 : iterations_);
            output = emit(output, length);
        }
    }

protected:
    bool keySet() const { return keySet_; }
    void installKey(const uint8_t* key, uint32_t length) {
        mac_.setKey(key, length);
        keySet_ = true;
    }
    void feedMessage(const uint8_t* data, uint32_t length) { mac_.update(data, length); }

private:
    uint8_t* emit(uint8_t* output, uint32_t& remaining) {
        const uint32_t taken = std::min(macLength_, remaining);
        std::memcpy(output, accumulator_, taken);
        remaining -= taken;
        return output + taken;
    }

    void computeBlock(uint32_t index, uint32_t count) {
        uint8_t* indexField = saltBlock_.get() + kSaltBlockHeader + saltLength_;
        storeBigEndian32(indexField, index);
        mac_.update(saltBlock_.get() + kSaltBlockHeader, saltLength_ + 4);
        uint8_t u[kMaxMacLength];
        mac_.finish(u, 0);
        if (count == 0) {
            xorInto(accumulator_, u); // chained: on top of the previous block
            secureWipe(u, sizeof u);
            return;
        }
        std::memcpy(accumulator_, u, macLength_);
        mac_.iterate(u, accumulator_, count - 1);
        secureWipe(u, sizeof u);
    }

    // Whole 32-bit words; XOR makes the load order irrelevant.
    void xorInto(uint8_t* target, const uint8_t* source) const {
        for (uint32_t i = 0; i < macLength_; i += 4) {
            uint32_t a, b;
            std::memcpy(&a, target + i, 4);
            std::memcpy(&b, source + i, 4);
            a ^= b;
            std::memcpy(target + i, &a, 4);
        }
    }

    uint32_t chainedBlocks_;
    M mac_;
    SaltBlock saltBlock_;
    uint32_t saltLength_;
    uint32_t iterations_;
    uint8_t accumulator_[kMaxMacLength];
    uint32_t blockIndex_ = 0;
    bool keySet_ = false;
    uint32_t macLength_;
};

template <typename P> class PasswordKdfAdapter : public P {
public:
    PasswordKdfAdapter(const uint8_t* salt, uint32_t saltLength, uint32_t iterations,
                       uint32_t chainedBlocks)
        : P(salt, saltLength, iterations, chainedBlocks) {}
    ~PasswordKdfAdapter() override = default;

    // The first input is only remembered (not copied: the caller keeps it
    // alive until the second call), then fed after the second has keyed the MAC.
    void update(const uint8_t* data, uint32_t length) override {
        ++updateCount_;
        if (updateCount_ == 1) {
            deferredData_ = data;
            deferredLength_ = length;
            return;
        }
        if (updateCount_ > 2) {
            P::update(data, length);
            return;
        }
        if (!this->keySet()) {
            this->installKey(data, length);
        } else {
            this->feedMessage(data, length);
        }
        this->feedMessage(deferredData_, deferredLength_);
        deferredData_ = nullptr;
        deferredLength_ = 0;
    }

private:
    uint32_t updateCount_ = 0;
    const uint8_t* deferredData_ = nullptr;
    uint32_t deferredLength_ = 0;
};

} // namespace security
