// The preamble record: conversion to host order and the checks readPreamble
// makes, in their order.
#include "codec_test_support.h"

#include "codec/preamble.h"
#include "security/common/byte_order.h"

#include <gtest/gtest.h>

namespace codec::test {
namespace {

// Builds a 30-byte record in stored form: the magic and three big-endian fields, with every other
// byte zero. Tests that need another field patch it afterwards, and the salt that follows the
// record is added separately by withSalt.
Bytes preambleBytes(uint16_t version, uint16_t cipherId, uint16_t keyBits) {
    Bytes record(kPreambleSize, 0);
    std::memcpy(record.data(), kMagic, kMagicSize);
    security::storeBigEndian16(&record[preamble_offset::kVersion], version);
    security::storeBigEndian16(&record[preamble_offset::kCipherId], cipherId);
    security::storeBigEndian16(&record[preamble_offset::kKeyBits], keyBits);
    return record;
}

// Each byte holds 0xA0 plus its own offset, so an expected value names the bytes it came from: a
// version of 0xA4A5 means offsets 4 and 5, in that order.
TEST(Preamble, ConvertsEveryMultiByteFieldAndLeavesTheRest) {
    Bytes record(kPreambleSize);
    for (uint32_t i = 0; i < kPreambleSize; ++i) {
        record[i] = static_cast<uint8_t>(0xA0 + i);
    }
    const Bytes stored = record;
    convertPreamble(record.data());
    EXPECT_EQ(hostVersion(record.data()), 0xA4A5);
    EXPECT_EQ(hostCipherId(record.data()), 0xA6A7);
    EXPECT_EQ(hostDocumentDigestId(record.data()), 0xA8A9);
    EXPECT_EQ(hostKeyBits(record.data()), 0xAAAB);
    EXPECT_EQ(hostEntryCount(record.data()), 0xACAD);
    EXPECT_EQ(hostDocumentFlags(record.data()), 0xAEAFB0B1u);
    EXPECT_EQ(hostKdfRounds(record.data()), 0xB3B4); // offset 19, unaligned
    // The converted fields cover offsets 4 to 17 and 19 to 20. A swap that starts too early or
    // runs too far would show at the neighbours 3, 18 or 21.
    for (const uint32_t untouched : {0u, 1u, 2u, 3u, 18u, 21u, 22u, 25u, 29u}) {
        EXPECT_EQ(record[untouched], stored[untouched]) << untouched;
    }
    // The stored-form accessors read the same values before conversion.
    EXPECT_EQ(storedKdfRounds(stored.data()), 0xB3B4);
    EXPECT_EQ(storedDocumentFlags(stored.data()), 0xAEAFB0B1u);
}

// The first stored byte is the most significant one, so 0x40 there becomes 0x40 << 24, which is 1
// << 30.
TEST(Preamble, FlagBytesFortyZeroZeroZeroSetBitThirty) {
    Bytes record = preambleBytes(kVersion103, 5, 256);
    record[preamble_offset::kDocumentFlags] = 0x40;
    convertPreamble(record.data());
    EXPECT_EQ(hostDocumentFlags(record.data()), kFlagInfoBlock);
}

// One document and the status readPreamble must return for it. The key length is in bytes,
// although the records state it in bits, and refused cases carry 0.
struct ReadPreambleCase {
    const char* label;
    Bytes document;
    int result;
    uint32_t keyLength; // checked when the result is 0
};

// Fewer than kSaltSize bytes gives a document that ends inside its salt. The filler is not zero,
// so a salt that was read can be told from one left blank.
Bytes withSalt(Bytes record, size_t saltBytes) {
    record.resize(record.size() + saltBytes, 0x5A);
    return record;
}

// Only the fourth byte is wrong, so comparing three bytes of the magic would not be enough to
// refuse it.
Bytes badMagic() {
    Bytes record = preambleBytes(kVersion103, 5, 256);
    record[3] = 'g';
    return record;
}

// Six bytes with a wrong magic must report truncation, which fixes the length check ahead of the
// magic check. 257 bits pass because 257 / 8 is 32. The last two cases hold the same 30 + 20
// bytes: version 103 still needs 32 bytes of salt, while version 102 has none and succeeds.
std::vector<ReadPreambleCase> readPreambleCases() {
    const Bytes full = withSalt(preambleBytes(kVersion103, 5, 256), kSaltSize);
    return {
        {"three_bytes", Bytes(full.begin(), full.begin() + 3), kErrorTruncated, 0},
        {"short_without_magic", Bytes{'x', 'y', 'z', 'w', 0, 0}, kErrorTruncated, 0},
        {"twenty_nine_bytes", Bytes(full.begin(), full.begin() + 29), kErrorTruncated, 0},
        {"fourth_byte_g", withSalt(badMagic(), kSaltSize), kErrorNotDocument, 0},
        {"version_0101", withSalt(preambleBytes(0x0101, 5, 256), kSaltSize), kErrorVersion, 0},
        {"version_0104", withSalt(preambleBytes(0x0104, 5, 256), kSaltSize), kErrorVersion, 0},
        {"cipher_6", withSalt(preambleBytes(kVersion103, 6, 256), kSaltSize), kErrorUnknownCipher,
         0},
        {"aes_120_bits", withSalt(preambleBytes(kVersion103, 5, 120), kSaltSize), kErrorKeyLength,
         0},
        {"tdes_160_bits", withSalt(preambleBytes(kVersion103, 4, 160), kSaltSize), kErrorKeyLength,
         0},
        {"aes_256_bits", full, kDecodeOk, 32},
        {"aes_257_bits", withSalt(preambleBytes(kVersion103, 5, 257), kSaltSize), kDecodeOk, 32},
        {"tdes_192_bits", withSalt(preambleBytes(kVersion103, 4, 192), kSaltSize), kDecodeOk, 24},
        {"v103_ends_after_50", withSalt(preambleBytes(kVersion103, 5, 256), 20), kErrorTruncated,
         0},
        {"v102_same_50_bytes", withSalt(preambleBytes(kVersion102, 5, 256), 20), kDecodeOk, 32},
    };
}

TEST(ReadPreamble, ChecksInOrder) {
    for (const ReadPreambleCase& c : readPreambleCases()) {
        SCOPED_TRACE(c.label);
        SliceReader reader(c.document);
        RecordingDecodeWriter writer;
        DocumentDecoder decoder(&reader, &writer);
        EXPECT_EQ(readPreamble(decoder), c.result);
        if (c.result == kDecodeOk) {
            EXPECT_EQ(decoder.cipher->blockCipher()->keyLength(), c.keyLength);
        }
    }
}

// The byte after the salt differs from the salt's filler, so reading one byte too few would return
// 0x5A and one too many would find the input at its end. The 7 given to the reader divides neither
// the 30-byte record nor the 32-byte salt.
TEST(ReadPreamble, LeavesTheCursorAtTheFirstCiphertextByte) {
    Bytes document = withSalt(preambleBytes(kVersion103, 5, 256), kSaltSize);
    document.push_back(0xC3);
    SliceReader reader(document, 7);
    RecordingDecodeWriter writer;
    DocumentDecoder decoder(&reader, &writer);
    ASSERT_EQ(readPreamble(decoder), kDecodeOk);
    EXPECT_EQ(decoder.documentSalt[0], 0x5A);
    EXPECT_EQ(decoder.documentSalt[31], 0x5A);
    uint8_t next = 0;
    EXPECT_EQ(decoder.input.read(&next, 1), 1u);
    EXPECT_EQ(next, 0xC3);
    // Still as stored: the decode converts it only after digesting it.
    EXPECT_EQ(storedVersion(decoder.preamble), kVersion103);
}

} // namespace
} // namespace codec::test
