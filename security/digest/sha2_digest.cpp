// The SHA-2 engines (block buffering and the final-block layout) and the
// Sha2Digest front that switches between them.
#include "security/digest/sha2_digest.h"

#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"

#include <algorithm>
#include <cstring>

namespace security {

namespace {

// The overloads let finish() write its state words with one loop: the engine's Word type picks 4
// or 8 big-endian bytes per word.
inline void storeWord(uint8_t* p, uint32_t v) {
    storeBigEndian32(p, v);
}
inline void storeWord(uint8_t* p, uint64_t v) {
    storeBigEndian64(p, v);
}

} // namespace

// Both members hold material derived from the message, which may be a key, so they are wiped
// before the memory is released.
template <unsigned N, typename Traits> Sha2Bridge<N, Traits>::~Sha2Bridge() {
    secureWipe(state_, sizeof state_);
    secureWipe(buffer_, sizeof buffer_);
}

template <unsigned N, typename Traits> void Sha2Bridge<N, Traits>::reset() {
    std::copy(std::begin(Traits::kInitialState), std::end(Traits::kInitialState), state_);
    std::memset(buffer_, 0, sizeof buffer_);
    bufferedLength_ = 0;
    blockCount_ = 0;
}

template <unsigned N, typename Traits>
void Sha2Bridge<N, Traits>::update(const uint8_t* data, uint32_t length) {
    // Returning here means data is never touched for an empty update.
    if (length == 0) {
        return;
    }
    // A partial block must be completed before later input is compressed. With a 64-byte block, 50
    // bytes held and 100 arriving, 14 fill the buffer, the next 64 are compressed in place and 22
    // are kept.
    if (bufferedLength_ != 0) {
        const uint32_t room = kBlockSize - bufferedLength_;
        const uint32_t taken = std::min(room, length);
        std::memcpy(buffer_ + bufferedLength_, data, taken);
        bufferedLength_ += taken;
        data += taken;
        length -= taken;
        // Falling through while the block is still partial would overwrite the held bytes from
        // offset 0.
        if (bufferedLength_ < kBlockSize) {
            return;
        }
        Traits::compress(state_, buffer_, 1);
        ++blockCount_;
        bufferedLength_ = 0;
    }
    // Whole blocks straight from the caller's data, without copying.
    const uint32_t wholeBlocks = length / kBlockSize;
    Traits::compress(state_, data, wholeBlocks);
    blockCount_ += wholeBlocks;
    // The remainder is always smaller than a block, so finish() has room for the 0x80 byte.
    bufferedLength_ = length % kBlockSize;
    std::memcpy(buffer_, data + wholeBlocks * kBlockSize, bufferedLength_);
}

template <unsigned N, typename Traits>
void Sha2Bridge<N, Traits>::finish(uint8_t* output, uint32_t outputLength) {
    // The byte count is formed in 32 bits: messages stay below 4 GiB.
    const uint32_t byteCount = blockCount_ * kBlockSize + bufferedLength_;
    // Widening before the multiplication keeps the bits that a 32-bit product would lose from 512
    // MiB upwards.
    const uint64_t bitCount = uint64_t{byteCount} * 8;

    // Clears bytes left from earlier blocks. Padding and the compressions below alter buffer_ and
    // state_, so reset() must come before the next message.
    std::memset(buffer_ + bufferedLength_, 0, kBlockSize - bufferedLength_);
    buffer_[bufferedLength_] = 0x80;
    // Eight free bytes are needed for the length, for both block sizes.
    if (kBlockSize - bufferedLength_ - 1 <= 7) {
        // With 64-byte blocks, 55 held bytes leave exactly 8 after the 0x80 and fit; 56 leave 7,
        // so the length moves to a block of its own.
        Traits::compress(state_, buffer_, 1);
        std::memset(buffer_, 0, kBlockSize);
    }
    storeBigEndian64(buffer_ + kBlockSize - 8, bitCount);
    Traits::compress(state_, buffer_, 1);

    // Sized for all eight words even when the digest is shorter: SHA-224 fills 32 bytes here and
    // hands out at most 28.
    uint8_t full[8 * sizeof(Word)];
    for (int i = 0; i < 8; ++i) {
        storeWord(full + i * sizeof(Word), state_[i]);
    }
    const uint32_t written = outputLength == 0 ? kOutputSize : std::min(outputLength, kOutputSize);
    std::memcpy(output, full, written);
    secureWipe(full, sizeof full);
}

// The member templates are defined only in this file, so each size declared extern in the header
// needs its instantiation here.
template class Sha2Bridge<224>;
template class Sha2Bridge<256>;
template class Sha2Bridge<384>;
template class Sha2Bridge<512>;

Sha2Digest::Sha2Digest(uint32_t outputLength) : DigestImp(28, 64, kDefaultOutputLength) {
    setOutputLength(outputLength == 0 ? kDefaultOutputLength : outputLength);
    // The forwarding methods dereference engine_ unchecked, so construction must not end without
    // one.
    if (!engine_) {
        setOutputLength(kDefaultOutputLength); // an unusable length falls back to SHA-256
    }
}

Sha2Digest::~Sha2Digest() = default;

bool Sha2Digest::applyOutputLength(uint32_t length) {
    switch (length) {
    case 28:
        engine_ = std::make_unique<Sha2Bridge<224>>();
        return true;
    case 32:
        engine_ = std::make_unique<Sha2Bridge<256>>();
        return true;
    case 48:
        engine_ = std::make_unique<Sha2Bridge<384>>();
        return true;
    case 64:
        engine_ = std::make_unique<Sha2Bridge<512>>();
        return true;
    default:
        // A rejected length leaves the current engine and its input untouched.
        return false;
    }
}

bool Sha2Digest::exportChainingState(ChainingState& state) const {
    // The cast also rejects SHA-224, which shares the word and block size but starts from other
    // initial values.
    const auto* sha256 = dynamic_cast<const Sha2Bridge<256>*>(engine_.get());
    if (sha256 == nullptr || sha256->bufferedLength() != 0) {
        return false;
    }
    std::copy(sha256->chainingState(), sha256->chainingState() + 8, state);
    return true;
}

void Sha2Digest::hmacChain(const ChainingState& inner, const ChainingState& outer, uint8_t* u,
                           uint8_t* accumulator, uint32_t count) {
    // Bytes become words once around the whole chain, not per iteration; u and accumulator are 32
    // bytes each and updated in place.
    uint32_t uWords[8], accumulatorWords[8];
    for (int i = 0; i < 8; ++i) {
        uWords[i] = loadBigEndian32(u + 4 * i);
        accumulatorWords[i] = loadBigEndian32(accumulator + 4 * i);
    }
    detail::sha256HmacChain(inner, outer, uWords, accumulatorWords, count);
    for (int i = 0; i < 8; ++i) {
        storeBigEndian32(u + 4 * i, uWords[i]);
        storeBigEndian32(accumulator + 4 * i, accumulatorWords[i]);
    }
    secureWipe(uWords, sizeof uWords);
    secureWipe(accumulatorWords, sizeof accumulatorWords);
}

} // namespace security
