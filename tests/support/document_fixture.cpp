/*
 * Builds a complete test document in memory by driving a FixtureEncoder whose output collects in a
 * VectorWriter. The order is fixed: preamble, entries, optional end marker, then the optional info
 * block, which is made from the finished bytes. Encoder refusals are recorded as test failures
 * without stopping the build.
 */
#include "tests/support/document_fixture.h"

#include "codec/decode_error.h"
#include "codec/preamble.h"
#include "tests/support/fixture_encoder.h"
#include "tests/support/test_random.h"
#include "tests/support/vector_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test_support {

Bytes buildDocument(const DocumentFixture& fixture) {
    TestRandom random(fixture.seed);
    VectorWriter out;
    codec::EncoderSettings settings = fixture.settings;
    // The flag must be set before the encoder gets its settings; the block itself is appended only
    // at the end.
    if (!fixture.strings.empty()) {
        settings.documentFlags |= codec::kFlagInfoBlock;
    }
    FixtureEncoder encoder(out, settings, random.source());
    EXPECT_EQ(encoder.begin(fixture.credentials.userName, fixture.credentials.password),
              codec::kDecodeOk);
    // In a continuous document the last deflated entry finishes the stream.
    size_t deflatedLeft =
        std::count_if(fixture.entries.begin(), fixture.entries.end(),
                      [](const TestEntry& entry) { return entry.kind == codec::kKindDeflated; });
    for (const TestEntry& entry : fixture.entries) {
        codec::EntrySettings settingsOfEntry;
        settingsOfEntry.name = entry.name;
        settingsOfEntry.kind = entry.kind;
        settingsOfEntry.expiry = entry.expiry;
        // Stored entries stop at the kind test and leave the count alone: for deflated, stored,
        // deflated it goes 2, 1, 0, and only the third entry is last.
        const bool last = entry.kind == codec::kKindDeflated && --deflatedLeft == 0;
        encoder.deflatedTailCut = entry.deflatedTailCut;
        EXPECT_EQ(encoder.addEntry(settingsOfEntry, entry.data.data(),
                                   static_cast<uint32_t>(entry.data.size()), last),
                  codec::kDecodeOk)
            << entry.name;
    }
    if (fixture.endMarker) {
        EXPECT_EQ(encoder.writeEndMarker(), codec::kDecodeOk);
    }
    if (!fixture.strings.empty()) {
        appendInfoBlock(out.bytes, settings.documentDigestId, fixture.strings);
    }
    return out.bytes;
}

void appendInfoBlock(Bytes& document, uint16_t digestId,
                     const std::vector<codec::InfoString>& strings) {
    // The preamble is read from document.data() below, so a shorter document ends this function
    // with a fatal failure and stays unchanged.
    ASSERT_GE(document.size(), codec::kPreambleSize);
    const std::vector<uint8_t> list = codec::encodeInfoList(strings);
    // The block gets its own writer because growing document could move the preamble while it is
    // being read.
    VectorWriter block;
    EXPECT_EQ(codec::writeInfoBlock(block, document.data(), digestId, list.data(),
                                    static_cast<uint32_t>(list.size())),
              codec::kDecodeOk);
    document.insert(document.end(), block.bytes.begin(), block.bytes.end());
}

} // namespace test_support
