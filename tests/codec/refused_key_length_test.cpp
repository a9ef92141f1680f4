// AES key lengths without a key schedule (17 to 31 bytes other than 24) are
// refused when the preamble is read, so such a document never decodes, with
// any password.
#include "codec_test_support.h"

#include "codec/preamble.h"
#include "security/common/byte_order.h"

#include <gtest/gtest.h>

namespace codec::test {
namespace {

Bytes aesPreambleWithSalt(uint16_t keyBits) {
    Bytes document(kPreambleSize + kSaltSize, 0);
    std::memcpy(document.data(), kMagic, kMagicSize);
    security::storeBigEndian16(&document[preamble_offset::kVersion], kVersion103);
    security::storeBigEndian16(&document[preamble_offset::kCipherId], security::kCipherAes);
    security::storeBigEndian16(&document[preamble_offset::kKeyBits], keyBits);
    return document;
}

TEST(RefusedKeyLength, OnlyTheThreeAesKeySizesPassThePreamble) {
    for (uint16_t bytes = 16; bytes <= 32; ++bytes) {
        for (const uint16_t extraBits : {0, 7}) { // keyBits / 8 truncates
            const uint16_t keyBits = static_cast<uint16_t>(bytes * 8 + extraBits);
            SCOPED_TRACE(keyBits);
            const Bytes document = aesPreambleWithSalt(keyBits);
            SliceReader reader(document);
            RecordingDecodeWriter writer;
            DocumentDecoder decoder(&reader, &writer);
            const bool scheduled = bytes == 16 || bytes == 24 || bytes == 32;
            EXPECT_EQ(readPreamble(decoder), scheduled ? kDecodeOk : kErrorKeyLength);
        }
    }
}

// The fault this closes: with no schedule the cipher passed blocks through,
// so the header check and every tag came out right with a wrong password.
TEST(RefusedKeyLength, AnUnscheduledAesDocumentDoesNotOpenWithAWrongPassword) {
    EncoderSettings settings;
    settings.keyBits = 200;
    settings.contentDigestId = 3;
    const Bytes document = encodeDocument(settings, {{"a.txt", stringBytes("content")}});
    for (const char* password : {"secret", "wrong"}) {
        SCOPED_TRACE(password);
        DecodeRun run;
        decodeInto(run, document, {"user", password});
        EXPECT_EQ(run.result, kErrorKeyLength);
        EXPECT_TRUE(run.writer.entries.empty());
    }
}

} // namespace
} // namespace codec::test
