#include "codec/copy_section.h"

#include "codec/decode_error.h"

#include <algorithm>
#include <climits>

namespace codec {
namespace {

// Where a section's bytes go once decrypted: the writer, then the digest.
struct Delivery final : inflating::InflateSink {
    Delivery(SVWriter& writer, security::Digest* digest, SealvaneCuratorBase* observer,
             PiecePipeline* pipeline)
        : writer(writer), digest(digest), observer(observer), pipeline(pipeline) {}

    bool take(const uint8_t* data, uint32_t length) override {
        if (pipeline != nullptr) {
            // The pipeline's threads write and digest the piece, in this order.
            if (!pipeline->deliver(data, length)) {
                return false;
            }
            delivered += length;
            return true;
        }
        // Refused bytes are neither digested nor counted.
        if (!writeOutput(writer, data, length, observer)) {
            return false;
        }
        if (digest != nullptr) {
            digest->update(data, length);
        }
        delivered += length;
        return true;
    }

    SVWriter& writer;
    security::Digest* digest;
    SealvaneCuratorBase* observer;
    PiecePipeline* pipeline;
    // 64 bits wide, because inflating can yield more bytes than a 32-bit content length can
    // express.
    uint64_t delivered = 0;
};

// Widened to 64 bits before adding: 0xFFFFFFFF bytes in blocks of 16 leave a remainder of 15 and
// round up to 2^32, which 32 bits would wrap to 0. blockSize must not be zero.
uint64_t paddedLength(uint32_t contentLength, uint32_t blockSize) {
    const uint32_t remainder = contentLength % blockSize;
    return remainder == 0 ? uint64_t{contentLength}
                          : uint64_t{contentLength} + blockSize - remainder;
}

} // namespace

bool writeOutput(SVWriter& writer, const uint8_t* data, uint32_t length,
                 SealvaneCuratorBase* observer) {
    const bool written = writer.write(data, length);
    if (written && observer != nullptr) {
        observer->onOutput(data, length);
    }
    return written;
}

int copySection(SVWriter& writer, uint32_t contentLength, BufferedInput& input, Inflater& inflater,
                security::Cipher* cipher, security::Digest* digest, SealvaneCuratorBase* observer,
                PiecePipeline* pipeline) {
    PlainInput plain(input, cipher);
    return copySection(writer, contentLength, plain, inflater, digest, observer, pipeline);
}

int copySection(SVWriter& writer, uint32_t contentLength, PlainInput& input, Inflater& inflater,
                security::Digest* digest, SealvaneCuratorBase* observer, PiecePipeline* pipeline) {
    const uint64_t padded64 = paddedLength(contentLength, input.blockSize());
    if (padded64 > UINT32_MAX) {
        return kErrorTruncated; // no document can hold such an entry
    }
    // Returns before the first view call, so an empty entry takes nothing from the input here.
    if (contentLength == 0) {
        return 0;
    }
    const uint32_t padded = static_cast<uint32_t>(padded64);
    Delivery delivery{writer, digest, observer, pipeline};
    // With 5000 bytes in blocks of 16, padded is 5008 and the chunks are 2048, 2048 and 912; the
    // last holds 904 real bytes and 8 of padding.
    uint32_t chunkSize = std::min(padded, Inflater::kInputSize);
    uint32_t consumed = 0;
    for (;;) {
        // Where the input already holds the chunk decrypted, it is used there.
        uint32_t got = 0;
        const uint8_t* const chunk = input.view(inflater.input(), chunkSize, got);
        if (got != chunkSize) {
            return kErrorTruncated;
        }
        const uint32_t remaining = contentLength - consumed;
        const uint32_t real = std::min(chunkSize, remaining);
        if (real < chunkSize && observer != nullptr) {
            observer->onPadding(chunk + real, chunkSize - real);
        }
        if (inflater.active()) {
            const int result = inflater.inflate(chunk, real, delivery);
            if (result != kDecodeOk) {
                return result;
            }
        } else if (!delivery.take(chunk, real)) {
            return kErrorWrite;
        }
        consumed += real;
        if (consumed == contentLength) {
            // Callers only look at the sign; a huge entry must not look like an error.
            return static_cast<int>(std::min<uint64_t>(delivery.delivered, INT_MAX));
        }
        // consumed counts whole chunks here, because a chunk with padding has already returned
        // above.
        chunkSize = std::min(chunkSize, padded - consumed);
    }
}

} // namespace codec
