// FixtureEncoder: the product's DocumentEncoder with what only tests need: a
// whole entry from memory (deflated here when its kind says so), a start from
// a ready key, the computed tag, and damage knobs (a wrong check word, a tag
// or end marker written in place of the right one) for broken documents.
#pragma once

#include "codec/document_encoder.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace test_support {

class FixtureEncoder final : public codec::DocumentEncoder {
public:
    FixtureEncoder(codec::SVWriter& output, const codec::EncoderSettings& settings,
                   codec::RandomSource random);
    ~FixtureEncoder() override;

    // Public here: documents keyed directly, without a key derivation.
    using DocumentEncoder::beginWithKey;

    // checkWordXor, when non-zero, damages the header's check word.
    int beginEntry(const codec::EntrySettings& entry, uint32_t checkWordXor = 0);
    // tagOverride: blockSize() bytes written instead of the computed tag; the
    // chain continues from the computed one.
    int endEntry(const uint8_t* tagOverride = nullptr);
    // markerOverride replaces the end marker's plaintext.
    int writeEndMarker(const uint8_t* markerOverride = nullptr);

    // A whole entry from memory. Stored: data is the content. Deflated: data is
    // deflated here (zlib format); in a continuous document all deflated
    // entries share one stream, finished by the entry with endsStream.
    int addEntry(codec::EntrySettings entry, const uint8_t* data, uint32_t length,
                 bool endsStream = true);
    // Damage: addEntry drops this many bytes from the end of a deflated
    // entry's data (4: its Adler-32 trailer; more: the stream cut short).
    uint32_t deflatedTailCut = 0;

    // The computed tag of the last entry ended.
    const uint8_t* lastTag() const { return computedTag(); }

private:
    uint32_t checkWordFor(uint32_t headerLength) override;
    void storedTagFor(const uint8_t* computed, uint8_t* stored, uint32_t blockSize) override;
    void endMarkerFor(uint8_t* marker, uint32_t blockSize) override;

    int deflateEntry(const uint8_t* data, uint32_t length, bool endsStream,
                     std::vector<uint8_t>& deflated);

    uint32_t checkWordXor_ = 0;
    const uint8_t* tagOverride_ = nullptr;
    const uint8_t* markerOverride_ = nullptr;

    z_stream deflater_{};
    bool deflaterReady_ = false;
    bool deflaterEnded_ = false;
};

} // namespace test_support
