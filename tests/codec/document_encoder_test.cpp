// The encoder's streaming interface, its refusals, and the information block
// it appends, each checked by decoding what it wrote.
#include "codec_test_support.h"

#include "codec/document_info.h"
#include "codec/document_strings.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace codec::test {
namespace {

// Feeds data to fn in pieces of the given sizes, cycling through them.
template <typename Fn>
void inPieces(const Bytes& data, std::initializer_list<uint32_t> sizes, Fn fn) {
    size_t offset = 0;
    auto size = sizes.begin();
    while (offset < data.size()) {
        // The last piece is cut to what remains: 20 bytes with sizes 1, 7, 4095 arrive as 1, 7 and
        // 12. The list must not be empty, and its sizes must not all be zero or the offset would
        // never advance. Empty data makes no call.
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(*size, data.size() - offset));
        fn(data.data() + offset, piece);
        offset += piece;
        if (++size == sizes.end()) {
            size = sizes.begin();
        }
    }
}

// A caller that deflates on its own, as a writer with a temporary file would:
// the stored length is known before the entry starts, the content and the
// delivered bytes arrive in unrelated pieces.
TEST(DocumentEncoder, StreamsContentAndDeliveredBytesInAnyPieces) {
    Bytes delivered(50000);
    TestRandom random(2);
    for (size_t i = 0; i < delivered.size(); ++i) {
        // Every third byte is random and the rest count upwards, so the deflated form differs from
        // the content but is not trivially small.
        delivered[i] = i % 3 == 0 ? random.next() : static_cast<uint8_t>(i);
    }
    const Bytes deflated = zlibDeflate(delivered, 6);
    ASSERT_FALSE(deflated.empty());

    for (const uint16_t cipherId : {codec::kCipherAes, codec::kCipherTripleDes}) {
        SCOPED_TRACE(cipherId);
        EncoderSettings settings;
        settings.cipherId = cipherId;
        // 192 bits is a valid length for both AES and triple DES, so one setting serves both
        // passes.
        settings.keyBits = 192;
        settings.kdfKind = codec::kKdfSimpleSha1;
        VectorWriter out;
        DocumentEncoder encoder(out, settings, random.source());
        ASSERT_EQ(encoder.begin("u", "p"), kDecodeOk);
        for (const uint16_t kind : {kKindDeflated, kKindStored}) {
            // What goes into the document depends on the kind, while the delivered bytes are the
            // same for both entries. That is why both decode to one expected vector.
            const Bytes& stored = kind == kKindDeflated ? deflated : delivered;
            EntrySettings entry;
            entry.name = kind == kKindDeflated ? "deflated.bin" : "stored.bin";
            entry.kind = kind;
            // Counts the bytes passed to writeContent, so for the deflated entry it is the
            // compressed size and not 50000.
            entry.contentLength = static_cast<uint32_t>(stored.size());
            ASSERT_EQ(encoder.beginEntry(entry), kDecodeOk);
            inPieces(stored, {1, 7, 4095, 3, 9000}, [&](const uint8_t* p, uint32_t n) {
                ASSERT_EQ(encoder.writeContent(p, n), 0);
            });
            // The encoder is handed content that is already deflated, so the caller reports the
            // original bytes separately, before endEntry closes the entry.
            inPieces(delivered, {4096, 11},
                     [&](const uint8_t* p, uint32_t n) { encoder.addDelivered(p, n); });
            ASSERT_EQ(encoder.endEntry(), kDecodeOk);
        }
        ASSERT_EQ(encoder.writeEndMarker(), kDecodeOk);

        DecodeRun run;
        decodeInto(run, out.bytes, {"u", "p"});
        ASSERT_EQ(run.result, kDecodeOk);
        ASSERT_EQ(run.writer.entries.size(), 2u);
        EXPECT_EQ(run.writer.entries[0].bytes, delivered);
        EXPECT_EQ(run.writer.entries[1].bytes, delivered);
    }
}

TEST(DocumentEncoder, RefusesWhatItCannotWrite) {
    TestRandom random;
    VectorWriter out;
    struct Setup {
        const char* label;
        EncoderSettings settings;
        int result;
    };
    std::vector<Setup> setups(4);
    // Each setup starts from default settings and spoils one field, so the expected code can be
    // traced to that field alone.
    setups[0] = {"cipher_6", {}, kErrorUnknownCipher};
    setups[0].settings.cipherId = 6;
    setups[1] = {"aes_120_bits", {}, kErrorKeyLength};
    setups[1].settings.keyBits = 120;
    setups[2] = {"digest_5", {}, kErrorUnknownDigest};
    setups[2].settings.contentDigestId = 5;
    setups[3] = {"kdf_kind_1", {}, kErrorKeyDerivation};
    setups[3].settings.kdfKind = 1;
    for (const Setup& s : setups) {
        DocumentEncoder encoder(out, s.settings, random.source());
        EXPECT_EQ(encoder.begin("u", "p"), s.result) << s.label;
    }
    // All four encoders share this writer, so it also proves that a refused begin leaves no
    // partial preamble behind.
    EXPECT_TRUE(out.bytes.empty());

    EncoderSettings settings;
    settings.kdfKind = codec::kKdfSimpleSha1;
    DocumentEncoder encoder(out, settings, random.source());
    EntrySettings entry;
    entry.name = "x";
    EXPECT_EQ(encoder.beginEntry(entry), kErrorBadEntry); // before begin
    ASSERT_EQ(encoder.begin("u", "p"), kDecodeOk);
    entry.contentLength = 4;
    ASSERT_EQ(encoder.beginEntry(entry), kDecodeOk);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    // The refusal must not use up any of the four declared bytes: the 3 and 1 byte writes that
    // follow still have to fit exactly.
    EXPECT_EQ(encoder.writeContent(bytes, 5), kErrorBadEntry); // beyond contentLength
    EXPECT_EQ(encoder.writeContent(bytes, 3), kDecodeOk);
    // A refused endEntry leaves the entry open. The end marker is therefore refused as well, and
    // the missing fourth byte can still be written before the entry closes normally.
    EXPECT_EQ(encoder.endEntry(), kErrorBadEntry); // one byte short
    EXPECT_EQ(encoder.writeEndMarker(), kErrorBadEntry);
    EXPECT_EQ(encoder.writeContent(bytes, 1), kDecodeOk);
    EXPECT_EQ(encoder.endEntry(), kDecodeOk);

    // The previous entry is closed and contentLength is still 4, so the 65-character name is the
    // only thing that differs from the accepted call.
    entry.name = std::string(65, 'n');
    EXPECT_EQ(encoder.beginEntry(entry), kErrorBadEntry);
}

class InfoBlockTest : public ::testing::Test {
protected:
    void SetUp() override { file_ = std::tmpfile(); }
    void TearDown() override { std::fclose(file_); }

    // Encodes a one-entry document, appends the strings as an information block and reads them
    // back through the temporary file. Returns the reader's code for the caller to check; encoding
    // failures are reported here.
    int writeAndRead(const std::vector<InfoString>& strings, DocumentStrings& table) {
        EncoderSettings settings;
        settings.kdfKind = codec::kKdfSimpleSha1;
        settings.documentFlags = kFlagInfoBlock;
        TestRandom random;
        VectorWriter out;
        FixtureEncoder encoder(out, settings, random.source());
        EXPECT_EQ(encoder.begin("u", "p"), kDecodeOk);
        EXPECT_EQ(encoder.addEntry(EntrySettings{.name = "doc.txt"}, kText.data(), 4), 0);
        EXPECT_EQ(encoder.writeEndMarker(), kDecodeOk);
        const Bytes list = encodeInfoList(strings);
        // The block follows the end marker and is built from the encoder's stored preamble, so
        // begin must have succeeded first. Its digest id has to be the one the document was
        // encoded with.
        EXPECT_EQ(writeInfoBlock(out, encoder.storedPreamble(), settings.documentDigestId,
                                 list.data(), static_cast<uint32_t>(list.size())),
                  kDecodeOk);
        // Kept so that a test can also decode the entries from the very bytes the reader saw.
        document_ = out.bytes;
        std::fwrite(document_.data(), 1, document_.size(), file_);
        // A stream needs repositioning between writing and reading, and the reader has to start at
        // the preamble.
        std::rewind(file_);
        uint8_t preamble[kPreambleSize];
        return readDocumentInfo(file_, preamble, true, &table, nullptr);
    }

    const Bytes kText = stringBytes("text");
    FILE* file_ = nullptr;
    Bytes document_;
};

TEST_F(InfoBlockTest, StringsComeBackUnescapedAndTheEntriesStillDecode) {
    DocumentStrings table;
    // The length is given because the text contains a zero byte; without it the string would end
    // after 20 characters instead of 24.
    const std::string text = std::string("Line one\nback\\slash\r\0end", 24);
    // The binary value ends in a backslash and a 'j', the pair that stands for a newline in text
    // strings. It must come back as those two bytes, so binary strings may not be unescaped.
    ASSERT_EQ(writeAndRead(
                  {{"CantDecodeFile", text, false}, {"Logo", std::string("\x00\x01\\j", 4), true}},
                  table),
              kDecodeOk);
    ASSERT_EQ(table.count(), 2u);
    const DocumentString* message = table.find("CantDecodeFile");
    ASSERT_NE(message, nullptr);
    // Built with an explicit size for the same embedded zero; the next check wants a terminator
    // after the value as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->value), text.size()), text);
    EXPECT_EQ(message->value[text.size()], 0);
    const DocumentString* logo = table.find("Logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->binary);
    ASSERT_EQ(logo->length, 4u);
    EXPECT_EQ(std::memcmp(logo->value, "\x00\x01\\j", 4), 0);

    // The block is outside the entry stream: the decode stops at the end marker.
    DecodeRun run;
    decodeInto(run, document_, {"u", "p"});
    EXPECT_EQ(run.result, kDecodeOk);
    EXPECT_EQ(run.writer.entries[0].bytes, stringBytes("text"));
}

TEST_F(InfoBlockTest, EscapesTheBytesTheFormatReserves) {
    // The backslash is doubled, the newline becomes a backslash and 'j', and the zero byte a
    // backslash and '`'. Five bytes grow to 1 + 2 + 1 + 2 + 2 = 8, and the stored length is that
    // escaped size.
    const Bytes list = encodeInfoList({{"T", std::string("a\\b\n\0", 5), false}});
    const Bytes expected = {0,    0,   0,    1,   'T',  0,   0, 0, 8, 'a', '\\',
                            '\\', 'b', '\\', 'j', '\\', '`', 0, 0, 0, 0};
    EXPECT_EQ(list, expected);
}

} // namespace
} // namespace codec::test
