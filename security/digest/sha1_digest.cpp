// SHA-1: block buffering and padding around the compression function.
#include "security/digest/sha1_digest.h"

#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"

#include <algorithm>
#include <cstring>

namespace security {

namespace {
// Cuts a message into 64-byte blocks for detail::sha1Compress and pads the last one. bitCount_ is
// both the length written into the padding and, as bytes modulo the block size, the fill position
// of buffer_. finish pads in place and restores nothing, so reset must come before the next
// message.
constexpr uint32_t kInitialState[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
} // namespace

SHA1Digest::SHA1Digest() : DigestImp(kOutputSize, kOutputSize, kOutputSize) {
    reset();
}

SHA1Digest::~SHA1Digest() {
    secureWipe(state_, sizeof state_);
    secureWipe(buffer_, sizeof buffer_);
}

void SHA1Digest::reset() {
    std::memcpy(state_, kInitialState, sizeof state_);
    bitCount_ = 0;
}

void SHA1Digest::update(const uint8_t* data, uint32_t length) {
    if (length == 0) {
        return;
    }
    const uint32_t position = static_cast<uint32_t>(bitCount_ / 8) % kBlockSize;
    bitCount_ += static_cast<uint32_t>(length * 8u);
    if (position + length < kBlockSize) {
        std::memcpy(buffer_ + position, data, length);
        return;
    }
    // With 60 bytes held and 10 arriving, 4 complete the buffered block and the other 6 start the
    // next.
    if (position != 0) {
        const uint32_t fill = kBlockSize - position;
        std::memcpy(buffer_ + position, data, fill);
        detail::sha1Compress(state_, buffer_, 1);
        data += fill;
        length -= fill;
    }
    const uint32_t wholeBlocks = length / kBlockSize;
    detail::sha1Compress(state_, data, wholeBlocks);
    const uint32_t rest = length % kBlockSize;
    std::memcpy(buffer_, data + wholeBlocks * kBlockSize, rest);
}

void SHA1Digest::finish(uint8_t* output, uint32_t outputLength) {
    const uint64_t messageBits = bitCount_;
    uint32_t position = static_cast<uint32_t>(messageBits / 8) % kBlockSize;
    buffer_[position++] = 0x80;
    // The length takes the last 8 bytes: 55 held bytes plus 0x80 reach 56 and fit, while 56 reach
    // 57 and need a second block.
    if (position > kBlockSize - 8) {
        std::memset(buffer_ + position, 0, kBlockSize - position);
        detail::sha1Compress(state_, buffer_, 1);
        position = 0;
    }
    std::memset(buffer_ + position, 0, kBlockSize - 8 - position);
    storeBigEndian64(buffer_ + kBlockSize - 8, messageBits);
    detail::sha1Compress(state_, buffer_, 1);

    uint8_t full[kOutputSize];
    for (int i = 0; i < 5; ++i) {
        storeBigEndian32(full + 4 * i, state_[i]);
    }
    // Zero asks for all 20 bytes; a larger request is cut to 20 and the rest of output stays
    // unwritten.
    const uint32_t written = outputLength == 0 ? kOutputSize : std::min(outputLength, kOutputSize);
    std::memcpy(output, full, written);
    secureWipe(full, sizeof full);
}

} // namespace security
