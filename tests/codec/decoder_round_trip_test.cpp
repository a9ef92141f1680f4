// Documents made by the encoder decode back to the same entries, for every
// version, cipher, key derivation and digest, whatever blocks the reader uses.
#include "codec_test_support.h"

#include "codec/preamble.h"

#include <gtest/gtest.h>

namespace codec::test {
namespace {

struct RoundTripCase {
    // Becomes part of the test name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* label;
    uint16_t version;
    uint16_t cipherId;
    uint16_t keyBits;
    uint8_t kdfKind;
    uint16_t documentDigestId;
    uint8_t contentDigestId;
    uint32_t flags;
    uint16_t entryCount; // 0: the entries end with an end marker
};

// The ids are written as plain numbers and copied unchanged into EncoderSettings. Both ciphers
// appear with both versions, and each cipher has one continuous row.
const RoundTripCase kRoundTrips[] = {
    {"aes256_pbkdf2sha256_sha256", kVersion103, 5, 256, 4, 3, 3, 0, 0},
    {"aes128_pbkdf2keccak_keccak", kVersion103, 5, 128, 3, 3, 7, 0, 0},
    {"aes192_simple_sha1", kVersion103, 5, 192, 2, 3, 2, 0, 3},
    {"tdes24_pbkdf2_sha512", kVersion103, 4, 192, 4, 4, 4, 0, 0},
    {"tdes16_v102_kind0_notags", kVersion102, 4, 128, 0, 2, 0, 0, 3},
    {"tdes8_v102_simple", kVersion102, 4, 64, 2, 3, 3, 0, 0},
    {"aes_keybits129_v102", kVersion102, 5, 129, 2, 3, 3, 0, 0},
    {"aes_continuous", kVersion103, 5, 256, 4, 3, 3, kFlagContinuous, 0},
    {"tdes_continuous_v102", kVersion102, 4, 192, 2, 2, 2, kFlagContinuous, 0},
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Rows with a nonzero entryCount declare exactly the three entries built here, so adding or
// removing one means changing those rows too. The test encodes and compares against the same
// vector.
std::vector<TestEntry> sampleEntries() {
    TestRandom random(99);
    Bytes text = stringBytes("Plain text with some repetition repetition repetition.\n");
    Bytes compressible(10000);
    for (size_t i = 0; i < compressible.size(); ++i) {
        // Six repeating letters shift by 0, 1 or 2 in runs of 997 bytes, so the data deflates well
        // without being one plain cycle. At i = 997 the letter is 'b' and the shift 1, which gives
        // 'c'.
        compressible[i] = static_cast<uint8_t>("abcabd"[i % 6] + (i / 997) % 3);
    }
    return {
        {"manual.pdf", compressible, kKindDeflated, 0},
        {"readme.txt", text, kKindStored, 0},
        {"noise.bin", random.bytes(5000), kKindDeflated, 0},
    };
}

TEST_P(RoundTripTest, DecodesEveryEntryWhateverTheReaderBlocks) {
    const RoundTripCase& c = GetParam();
    EncoderSettings settings;
    settings.version = c.version;
    settings.cipherId = c.cipherId;
    settings.keyBits = c.keyBits;
    settings.kdfKind = c.kdfKind;
    settings.documentDigestId = c.documentDigestId;
    settings.contentDigestId = c.contentDigestId;
    settings.documentFlags = c.flags;
    settings.entryCount = c.entryCount;
    const std::vector<TestEntry> entries = sampleEntries();
    // The end marker is written just when no count is declared, so each document has one way of
    // telling the decoder where its entries stop.
    const Bytes document = encodeDocument(settings, entries, c.entryCount == 0);

    // Single-byte blocks split every multi-byte field and cipher block across reads, and 13 never
    // lines up with the 8 or 16 byte cipher blocks for long. The result must not depend on any of
    // this.
    for (const uint32_t readerBlock : {4096u, 1u, 13u}) {
        SCOPED_TRACE(readerBlock);
        DecodeRun run;
        decodeInto(run, document, {}, false, readerBlock);
        ASSERT_EQ(run.result, kDecodeOk);
        // Has to stop the test on a mismatch, because the loop below indexes the decoded entries
        // by the expected count.
        ASSERT_EQ(run.writer.entries.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(run.writer.entries[i].name, entries[i].name);
            EXPECT_EQ(run.writer.entries[i].bytes, entries[i].data);
            EXPECT_TRUE(run.writer.entries[i].closed);
        }
        EXPECT_EQ(run.writer.endCalls, 1);
        EXPECT_EQ(run.writer.strayWrites, 0);
        // A document without a declared count reports the largest 32-bit value instead of 0; the
        // others report their 3.
        EXPECT_EQ(run.writer.maxEntryCount, c.entryCount == 0 ? 0xFFFFFFFFu : c.entryCount);
        // beginDocument sees the preamble in host order.
        EXPECT_EQ(hostVersion(run.writer.preamble), c.version);
        EXPECT_EQ(hostDocumentFlags(run.writer.preamble), c.flags);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RoundTrip, ContinuousStreamCarriesNoSecondZlibHeader) {
    EncoderSettings settings;
    settings.documentFlags = kFlagContinuous;
    // A tagged document no longer decodes once its preamble is changed, so tags would hide the
    // zlib failure that the second half looks for.
    settings.contentDigestId = codec::kDigestNone;
    const Bytes part = stringBytes(std::string(3000, 'x') + "tail");
    const Bytes document = encodeDocument(
        settings, {{"a", part, kKindDeflated, 0}, {"b", part, kKindDeflated, 0}}, true);
    DecodeRun run;
    decodeInto(run, document);
    ASSERT_EQ(run.result, kDecodeOk);
    EXPECT_EQ(run.writer.entries[1].bytes, part);

    // The same pieces in a document without the flag: the second entry is not
    // a zlib stream of its own, so it cannot inflate.
    Bytes patched = document;
    uint8_t* flags = patched.data() + preamble_offset::kDocumentFlags;
    // Clearing all four bytes removes the flag whatever byte order the field is stored in.
    flags[0] = flags[1] = flags[2] = flags[3] = 0;
    DecodeRun independent;
    decodeInto(independent, patched);
    EXPECT_EQ(independent.result, kErrorBadEntry);
    // The second entry is opened before its content fails to inflate, so both are recorded, and
    // the first, which does begin with a zlib header, is complete.
    ASSERT_EQ(independent.writer.entries.size(), 2u);
    EXPECT_EQ(independent.writer.entries[0].bytes, part);
}

TEST(RoundTrip, CredentialsPassUnchangedAndAbsentOnesAreEmpty) {
    EncoderSettings settings;
    settings.kdfKind = codec::kKdfSimpleSha1;
    // Enough bytes after the first header that a wrong key's length byte always fits.
    const Bytes content(600, 'x');
    const Bytes withNames =
        encodeDocument(settings, {{"f", content}}, true, {"Golden-User", "Pass Word"});
    DecodeRun exact;
    decodeInto(exact, withNames, {"Golden-User", "Pass Word"});
    EXPECT_EQ(exact.result, kDecodeOk);
    DecodeRun otherCase;
    // Only the case of the name differs, so this fails if either side starts to fold case.
    decodeInto(otherCase, withNames, {"golden-user", "Pass Word"});
    EXPECT_EQ(otherCase.result, kErrorWrongCredentials);
    DecodeRun swapped;
    // The same two strings in exchanged places must give another key, so the derivation has to
    // keep name and password apart.
    decodeInto(swapped, withNames, {"Pass Word", "Golden-User"});
    EXPECT_EQ(swapped.result, kErrorWrongCredentials);

    const Bytes empty = encodeDocument(settings, {{"f", stringBytes("x")}}, true, {"", ""});
    DecodeRun absent;
    // Null credentials must lead to the same key as the empty strings used for encoding.
    decodeInto(absent, empty, {nullptr, nullptr});
    EXPECT_EQ(absent.result, kDecodeOk);
}

} // namespace
} // namespace codec::test
