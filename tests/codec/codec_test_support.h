// Test doubles shared by the decoder tests: an in-memory reader with any block
// size, a decode writer that records entries and can refuse any call, and
// helpers that encode a document through the shared fixture builder and
// decode it again.
#pragma once

#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/document_encoder.h"
#include "codec/encoded_header.h"
#include "codec/sv_stream.h"
#include "security/digest/digest.h"
#include "tests/support/document_fixture.h"
#include "tests/support/fixture_encoder.h"
#include "tests/support/hex.h"
#include "tests/support/test_random.h"
#include "tests/support/vector_writer.h"
#include "tests/support/zlib_deflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace codec::test {

using Bytes = std::vector<uint8_t>;
using test_support::Credentials;
using test_support::FixtureEncoder;
using test_support::TestEntry;
using test_support::TestRandom;
using test_support::toHex;
using test_support::VectorWriter;
using test_support::zlibDeflate;

// Hands out the bytes in blocks of blockSize (the last one shorter).
class SliceReader final : public SVReader {
public:
    // Keeps a reference to data, so a temporary must not be passed if the reader outlives the
    // statement. blockSize must be above 0, or nextBlock would return empty blocks without
    // advancing.
    explicit SliceReader(const Bytes& data, uint32_t blockSize = 4096)
        : data_(data), blockSize_(blockSize) {}
    const uint8_t* nextBlock(uint32_t& length) override {
        if (position_ >= data_.size()) {
            length = 0;
            return nullptr;
        }
        // The minimum is taken in size_t before narrowing: 10000 bytes at 4096 give 4096, 4096 and
        // 1808.
        length = static_cast<uint32_t>(std::min<size_t>(blockSize_, data_.size() - position_));
        const uint8_t* block = data_.data() + position_;
        position_ += length;
        return block;
    }
    // Counts the bytes handed out, not those the decoder used. The two agree for certain only with
    // a block size of 1.
    size_t position() const { return position_; }

private:
    const Bytes& data_;
    uint32_t blockSize_;
    size_t position_ = 0;
};

// Records every call; each refusal switch makes the matching call return false.
class RecordingDecodeWriter final : public SVDecodeWriter {
public:
    struct Entry {
        std::string name;
        Bytes bytes;
        // Set when closeEntry is called, even if that call is then refused, so it tells how far
        // the decoder got and not whether the close succeeded.
        bool closed = false;
        uint16_t kind = 0;
    };

    // The counter goes up before the refusal, so a refused call still shows in beginCalls. The
    // preamble is copied and can be examined after the decode.
    bool beginDocument(const uint8_t* preamble, uint32_t maxEntryCount) override {
        ++beginCalls;
        std::memcpy(this->preamble, preamble, sizeof this->preamble);
        this->maxEntryCount = maxEntryCount;
        return !refuseBegin;
    }
    bool openEntry(const char* name, const SVCodecBase::EncodedHeader& header) override {
        // The size of entries is the index the new entry would get, so refuseOpenAt = 1 refuses
        // the second one and leaves a single entry recorded. The default of -1 matches no index.
        if (static_cast<int>(entries.size()) == refuseOpenAt) {
            return false;
        }
        entries.push_back(Entry{name, {}, false, header.getKind()});
        return true;
    }
    bool write(const uint8_t* data, uint32_t length) override {
        // A write with no open entry is an error in the order of calls; it is counted apart from
        // the refusals a test asked for.
        if (entries.empty() || entries.back().closed) {
            ++strayWrites;
            return false;
        }
        // The entry is already in the list here, so its index is size - 1. A refused write adds
        // neither bytes nor a count.
        if (static_cast<int>(entries.size()) - 1 == refuseWriteAt) {
            return false;
        }
        largestWrite = std::max(largestWrite, length);
        ++writeCalls;
        Bytes& out = entries.back().bytes;
        out.insert(out.end(), data, data + length);
        return true;
    }
    bool closeEntry() override {
        if (entries.empty()) {
            return false;
        }
        entries.back().closed = true;
        return static_cast<int>(entries.size()) - 1 != refuseCloseAt;
    }
    bool endDocument() override {
        ++endCalls;
        return !refuseEnd;
    }

    std::vector<Entry> entries;
    uint8_t preamble[kPreambleSize] = {};
    uint32_t maxEntryCount = 0;
    int beginCalls = 0;
    int endCalls = 0;
    int strayWrites = 0;
    uint32_t writeCalls = 0;
    uint32_t largestWrite = 0;
    bool refuseBegin = false;
    bool refuseEnd = false;
    int refuseOpenAt = -1;
    int refuseWriteAt = -1;
    int refuseCloseAt = -1;
};

// Encodes the entries (endMarker appends one after them) and returns the document.
inline Bytes encodeDocument(const EncoderSettings& settings, const std::vector<TestEntry>& entries,
                            bool endMarker = true, Credentials credentials = {},
                            uint64_t seed = 7) {
    return test_support::buildDocument({.settings = settings,
                                        .entries = entries,
                                        .endMarker = endMarker,
                                        .credentials = credentials,
                                        .strings = {},
                                        .seed = seed});
}

struct DecodeRun {
    int result = 0;
    RecordingDecodeWriter writer;
};

// Has the shape of std::time, including the optional out pointer, so it can take the place of the
// decoder's clock. Its value must stay equal to kFixedNow, against which tests place their expiry
// times.
inline std::time_t fixedClock(std::time_t* out) {
    constexpr std::time_t kNow = 1700000000;
    if (out != nullptr) {
        *out = kNow;
    }
    return kNow;
}
constexpr int32_t kFixedNow = 1700000000;

// Takes the run from outside so that a test can arm refusals on run.writer before the decode
// starts. The clock has to be replaced before decode is called, since expiry is judged by the time
// taken at the start. The reader and decoder are local; only the result and what the writer
// recorded remain.
inline void decodeInto(DecodeRun& run, const Bytes& document, Credentials credentials = {},
                       bool ignoreExpiry = false, uint32_t readerBlock = 4096,
                       SealvaneCuratorBase* observer = nullptr) {
    SliceReader reader(document, readerBlock);
    DocumentDecoder decoder(&reader, &run.writer, observer);
    decoder.clock = &fixedClock;
    run.result = decode(decoder, credentials.userName, credentials.password, ignoreExpiry);
}

inline Bytes stringBytes(const std::string& text) {
    return test_support::textBytes(text);
}

// The SHA-256 of data, through the codec's digest.
inline Bytes sha256(const Bytes& data) {
    security::Digest digest(3);
    digest.update(data.data(), static_cast<uint32_t>(data.size()));
    // The value's size has to match the digest chosen by the id above: 32 bytes for SHA-256.
    Bytes value(32);
    digest.finish(value.data(), 32);
    return value;
}

} // namespace codec::test
