/*
 * Adds whole-entry encoding and deliberate damage to DocumentEncoder. Each damage argument is
 * parked in a member for the length of one base class call, where the overridden hooks pick it up,
 * and is cleared afterwards so that the next call is undamaged. addEntry deflates if needed, then
 * runs begin, content and end in that order. One deflater serves all entries and is either reset
 * or carried on between them.
 */
#include "tests/support/fixture_encoder.h"

#include "codec/decode_error.h"
#include "codec/preamble.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace test_support {

FixtureEncoder::FixtureEncoder(codec::SVWriter& output, const codec::EncoderSettings& settings,
                               codec::RandomSource random)
    : DocumentEncoder(output, settings, std::move(random)) {}

FixtureEncoder::~FixtureEncoder() {
    // The deflater is set up by the first deflated entry, so without one there is nothing to end.
    if (deflaterReady_) {
        deflateEnd(&deflater_);
    }
}

int FixtureEncoder::beginEntry(const codec::EntrySettings& entry, uint32_t checkWordXor) {
    checkWordXor_ = checkWordXor;
    const int result = DocumentEncoder::beginEntry(entry);
    checkWordXor_ = 0;
    return result;
}

int FixtureEncoder::endEntry(const uint8_t* tagOverride) {
    tagOverride_ = tagOverride;
    const int result = DocumentEncoder::endEntry();
    tagOverride_ = nullptr;
    return result;
}

int FixtureEncoder::writeEndMarker(const uint8_t* markerOverride) {
    markerOverride_ = markerOverride;
    const int result = DocumentEncoder::writeEndMarker();
    markerOverride_ = nullptr;
    return result;
}

uint32_t FixtureEncoder::checkWordFor(uint32_t headerLength) {
    // XOR with the default 0 keeps the right word; a value of 1 flips just its lowest bit.
    return DocumentEncoder::checkWordFor(headerLength) ^ checkWordXor_;
}

void FixtureEncoder::storedTagFor(const uint8_t* computed, uint8_t* stored, uint32_t blockSize) {
    // Only the stored copy is replaced; computed is left as it was.
    std::memcpy(stored, tagOverride_ != nullptr ? tagOverride_ : computed, blockSize);
}

void FixtureEncoder::endMarkerFor(uint8_t* marker, uint32_t blockSize) {
    if (markerOverride_ == nullptr) {
        DocumentEncoder::endMarkerFor(marker, blockSize);
        return;
    }
    std::memcpy(marker, markerOverride_, blockSize);
}

int FixtureEncoder::deflateEntry(const uint8_t* data, uint32_t length, bool endsStream,
                                 std::vector<uint8_t>& deflated) {
    const bool continuous =
        (codec::storedDocumentFlags(storedPreamble()) & codec::kFlagContinuous) != 0;
    if (!deflaterReady_) {
        if (deflateInit(&deflater_, Z_BEST_COMPRESSION) != Z_OK) {
            throw std::bad_alloc();
        }
        deflaterReady_ = true;
    } else if (!continuous || deflaterEnded_) {
        // A finished stream takes no more input, so it is reset even in a continuous document.
        // Otherwise the state is kept, and later entries can refer back to earlier data.
        deflateReset(&deflater_);
    }
    // Z_SYNC_FLUSH brings the output to a byte boundary but keeps the stream open for the next
    // entry.
    const int flush = !continuous || endsStream ? Z_FINISH : Z_SYNC_FLUSH;
    // deflate is called once, without a loop, so the buffer has to hold the whole result up front.
    deflated.resize(deflateBound(&deflater_, length) + 64);
    deflater_.next_in = const_cast<uint8_t*>(data);
    deflater_.avail_in = length;
    deflater_.next_out = deflated.data();
    deflater_.avail_out = static_cast<uInt>(deflated.size());
    const int result = deflate(&deflater_, flush);
    if (result != Z_OK && result != Z_STREAM_END) {
        return codec::kErrorBadEntry;
    }
    deflated.resize(deflated.size() - deflater_.avail_out);
    deflaterEnded_ = flush == Z_FINISH;
    return codec::kDecodeOk;
}

int FixtureEncoder::addEntry(codec::EntrySettings entry, const uint8_t* data, uint32_t length,
                             bool endsStream) {
    std::vector<uint8_t> deflated;
    const uint8_t* content = data;
    uint32_t contentLength = length;
    if (entry.kind == codec::kKindDeflated) {
        const int result = deflateEntry(data, length, endsStream, deflated);
        if (result != codec::kDecodeOk) {
            return result;
        }
        // The cut is clamped: 12 bytes off a 10-byte result leaves 0 instead of wrapping around.
        // The deflater never sees the cut, so later entries of a shared stream continue from the
        // full one.
        deflated.resize(deflated.size() - std::min<size_t>(deflatedTailCut, deflated.size()));
        content = deflated.data();
        contentLength = static_cast<uint32_t>(deflated.size());
    }
    // The length is final only after deflating and cutting, and beginEntry needs it.
    entry.contentLength = contentLength;
    int result = beginEntry(entry);
    if (result == codec::kDecodeOk) {
        result = writeContent(content, contentLength);
    }
    if (result != codec::kDecodeOk) {
        return result;
    }
    // Counts the data before deflating, not the content written.
    addDelivered(data, length);
    return endEntry();
}

} // namespace test_support
