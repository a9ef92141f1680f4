// Test doubles and a document builder shared by the decoder tests: an
// in-memory reader with any block size, a decode writer that records entries
// and can refuse any call, a deterministic random source, and helpers that
// encode a document with DocumentEncoder and decode it again.
#pragma once

#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/document_encoder.h"
#include "codec/encoded_header.h"
#include "codec/sv_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace codec::test {

using Bytes = std::vector<uint8_t>;

// xorshift64*: reproducible bytes for salts, filler and test data.
class TestRandom {
public:
    explicit TestRandom(uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed | 1) {}
    uint8_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<uint8_t>((state_ * 0x2545F4914F6CDD1Dull) >> 56);
    }
    void fill(uint8_t* buffer, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            buffer[i] = next();
        }
    }
    RandomSource source() {
        return [this](uint8_t* buffer, size_t length) { fill(buffer, length); };
    }
    Bytes bytes(size_t length) {
        Bytes out(length);
        fill(out.data(), length);
        return out;
    }

private:
    uint64_t state_;
};

// Hands out the bytes in blocks of blockSize (the last one shorter).
class SliceReader final : public SVReader {
public:
    explicit SliceReader(const Bytes& data, uint32_t blockSize = 4096)
        : data_(data), blockSize_(blockSize) {}
    const uint8_t* nextBlock(uint32_t& length) override {
        if (position_ >= data_.size()) {
            length = 0;
            return nullptr;
        }
        length = static_cast<uint32_t>(std::min<size_t>(blockSize_, data_.size() - position_));
        const uint8_t* block = data_.data() + position_;
        position_ += length;
        return block;
    }
    size_t position() const { return position_; }

private:
    const Bytes& data_;
    uint32_t blockSize_;
    size_t position_ = 0;
};

class VectorWriter final : public SVWriter {
public:
    bool write(const uint8_t* data, uint32_t length) override {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    Bytes bytes;
};

// Records every call; each refusal switch makes the matching call return false.
class RecordingDecodeWriter final : public SVDecodeWriter {
public:
    struct Entry {
        std::string name;
        Bytes bytes;
        bool closed = false;
        uint16_t kind = 0;
    };

    bool beginDocument(const uint8_t* preamble, uint32_t maxEntryCount) override {
        ++beginCalls;
        std::memcpy(this->preamble, preamble, sizeof this->preamble);
        this->maxEntryCount = maxEntryCount;
        return !refuseBegin;
    }
    bool openEntry(const char* name, const SVCodecBase::EncodedHeader& header) override {
        if (static_cast<int>(entries.size()) == refuseOpenAt) {
            return false;
        }
        entries.push_back(Entry{name, {}, false, header.getKind()});
        return true;
    }
    bool write(const uint8_t* data, uint32_t length) override {
        if (entries.empty() || entries.back().closed) {
            ++strayWrites;
            return false;
        }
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

struct TestEntry {
    std::string name;
    Bytes data;
    uint16_t kind = kKindStored;
    int32_t expiry = 0;
};

struct Credentials {
    const char* userName = "user";
    const char* password = "secret";
};

// Encodes the entries (endMarker appends one after them) and returns the document.
inline Bytes encodeDocument(const EncoderSettings& settings, const std::vector<TestEntry>& entries,
                            bool endMarker = true, Credentials credentials = {},
                            uint64_t seed = 7) {
    TestRandom random(seed);
    VectorWriter out;
    DocumentEncoder encoder(out, settings, random.source());
    EXPECT_EQ(encoder.begin(credentials.userName, credentials.password), kDecodeOk);
    size_t deflatedLeft = std::count_if(entries.begin(), entries.end(),
                                        [](const TestEntry& e) { return e.kind == kKindDeflated; });
    for (const TestEntry& e : entries) {
        EntrySettings entry;
        entry.name = e.name;
        entry.kind = e.kind;
        entry.expiry = e.expiry;
        const bool last = e.kind == kKindDeflated && --deflatedLeft == 0;
        EXPECT_EQ(encoder.addEntry(entry, e.data.data(), static_cast<uint32_t>(e.data.size()), last),
                  kDecodeOk);
    }
    if (endMarker) {
        EXPECT_EQ(encoder.writeEndMarker(), kDecodeOk);
    }
    return out.bytes;
}

struct DecodeRun {
    int result = 0;
    RecordingDecodeWriter writer;
};

inline std::time_t fixedClock(std::time_t* out) {
    constexpr std::time_t kNow = 1700000000;
    if (out != nullptr) {
        *out = kNow;
    }
    return kNow;
}
constexpr int32_t kFixedNow = 1700000000;

inline void decodeInto(DecodeRun& run, const Bytes& document, Credentials credentials = {},
                       bool ignoreExpiry = false, uint32_t readerBlock = 4096,
                       SealvaneCuratorBase* observer = nullptr) {
    SliceReader reader(document, readerBlock);
    DocumentDecoder decoder(&reader, &run.writer, observer);
    decoder.clock = &fixedClock;
    run.result = decode(decoder, credentials.userName, credentials.password, ignoreExpiry);
}

inline Bytes stringBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Lower-case hex, two digits a byte.
inline std::string toHex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

} // namespace codec::test
