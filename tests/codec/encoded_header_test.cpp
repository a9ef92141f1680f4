// Entry header records of both versions and parseHeader's checks.
#include "codec_test_support.h"

#include "codec/encoded_header.h"
#include "security/common/byte_order.h"

#include <gtest/gtest.h>

namespace codec::test {
namespace {

// The result is strictly greater than the length byte: 87 rounds up to 96, but 96 goes on to 112.
// The largest byte, 255, gives 256 with either block size.
TEST(HeaderLength, SmallestMultipleOfTheBlockAboveTheLengthByte) {
    struct Case {
        uint8_t lengthByte;
        uint32_t blockSize;
        uint32_t total;
    };
    for (const Case c : {Case{87, 16, 96}, Case{96, 16, 112}, Case{73, 8, 80}, Case{255, 16, 256},
                         Case{255, 8, 256}, Case{1, 8, 8}, Case{16, 16, 32}}) {
        EXPECT_EQ(headerLength(c.lengthByte, c.blockSize), c.total) << int{c.lengthByte};
    }
}

// Each field lands at its documented offset, big-endian.
TEST(EncodedHeader, RecordLayoutsOfBothVersions) {
    struct Offsets {
        uint32_t kind, reserved1, contentLength, expiry, reserved2, name, checkWord;
    };
    auto check = [](SVCodecBase::EncodedHeader& header, const Offsets& at) {
        uint8_t bytes[200];
        std::memset(bytes, 0xEE, sizeof bytes);
        // The record sits at the end of the attached 100 bytes: from 28 on for the 72-byte record,
        // from 14 on for the 86-byte one.
        header.attach(bytes, 100);
        const uint8_t* record = bytes + 100 - header.recordSize();
        header.clear();
        header.setKind(0x0102);
        header.setReserved1(0x11223344);
        header.setContentLength(0x55667788);
        header.setExpiry(0x0A0B0C0D);
        header.setReserved2(0x99AABBCC);
        header.setCheckWord(0xFFFFFF9F);
        ASSERT_TRUE(header.setName("n.pdf"));
        EXPECT_EQ(security::loadBigEndian16(record + at.kind), 0x0102);
        EXPECT_EQ(security::loadBigEndian32(record + at.reserved1), 0x11223344u);
        EXPECT_EQ(security::loadBigEndian32(record + at.contentLength), 0x55667788u);
        EXPECT_EQ(security::loadBigEndian32(record + at.expiry), 0x0A0B0C0Du);
        EXPECT_EQ(security::loadBigEndian32(record + at.reserved2), 0x99AABBCCu);
        EXPECT_EQ(security::loadBigEndian32(record + at.checkWord), 0xFFFFFF9Fu);
        // Two bytes past the name are compared as well; they must be zero although the buffer was
        // filled with 0xEE before clear ran.
        EXPECT_EQ(std::memcmp(record + at.name, "n.pdf\0\0", 7), 0);
        EXPECT_EQ(header.getKind(), 0x0102);
        EXPECT_EQ(header.getContentLength(), 0x55667788u);
        EXPECT_EQ(header.getReserved2(), 0x99AABBCCu);
        EXPECT_EQ(header.getCheckWord(), 0xFFFFFF9Fu);
        EXPECT_EQ(bytes[99 - header.recordSize()], 0xEE); // nothing before the record
    };
    EncodedHeader102 header102;
    EXPECT_EQ(header102.recordSize(), 72u);
    // The numbers follow the order of Offsets, not the order in the record. Here the name takes 34
    // bytes from 6 and the check word follows at 40; in the 0x0103 record below, the name takes 64
    // bytes from 18 and the check word follows at 82.
    check(header102, {0, 44, 48, 52, 56, 6, 40});
    EncodedHeader103 header103;
    EXPECT_EQ(header103.recordSize(), 86u);
    check(header103, {0, 2, 6, 10, 14, 18, 82});
}

TEST(EncodedHeader, Version102KindClearsTheWordAfterIt) {
    uint8_t bytes[72];
    std::memset(bytes, 0xEE, sizeof bytes);
    EncodedHeader102 header;
    header.attach(bytes, sizeof bytes);
    // The word at 2 lies between the kind and the name at 6; setKind clears it without a call to
    // clear.
    header.setKind(1);
    EXPECT_EQ(security::loadBigEndian32(bytes + 2), 0u);
}

TEST(EncodedHeader, NamesFillTheWholeFieldWithoutTerminator) {
    uint8_t bytes[86] = {};
    EncodedHeader103 header103;
    header103.attach(bytes, sizeof bytes);
    const std::string name64(64, 'n');
    // A name of 64 characters fills the field and leaves no room for a terminator, so the length
    // is bounded by the field size alone. getName adds the terminator, hence the buffer of 65.
    EXPECT_FALSE(header103.setName((name64 + "x").c_str()));
    ASSERT_TRUE(header103.setName(name64.c_str()));
    char buffer[65];
    EXPECT_FALSE(header103.getName(buffer, 64));
    ASSERT_TRUE(header103.getName(buffer, 65));
    EXPECT_EQ(std::string(buffer), name64);

    uint8_t bytes102[72] = {};
    EncodedHeader102 header102;
    header102.attach(bytes102, sizeof bytes102);
    std::memset(bytes102 + 6, 'L', 34); // 34 letters, no terminator, check word follows
    // The first byte of the check word. It would appear in the result if getName read on past the
    // 34 bytes in search of a terminator.
    bytes102[40] = 'Z';
    EXPECT_FALSE(header102.getName(buffer, 34));
    ASSERT_TRUE(header102.getName(buffer, 65));
    EXPECT_EQ(std::string(buffer), std::string(34, 'L'));
    EXPECT_FALSE(header102.setName(std::string(35, 'a').c_str()));
}

TEST(EncodedHeader, ExpiryNeverIsStoredAsAllOnes) {
    uint8_t bytes[86] = {};
    EncodedHeader103 header;
    header.attach(bytes, sizeof bytes);
    header.setExpiry(codec::kExpiryNeverAsTime);
    EXPECT_EQ(security::loadBigEndian32(bytes + 10), 0xFFFFFFFFu);
    EXPECT_EQ(header.getExpiry(), codec::kExpiryNeverAsTime);
    // One below the all-ones pattern: it must come back as the negative time it was, not as never.
    header.setExpiry(-2);
    EXPECT_EQ(header.getExpiry(), -2);
    header.setExpiry(86400);
    EXPECT_EQ(header.getExpiry(), 86400);
}

TEST(CreateHeader, PicksTheRecordByVersion) {
    EXPECT_EQ(createHeader(kVersion102)->recordSize(), 72u);
    EXPECT_EQ(createHeader(kVersion103)->recordSize(), 86u);
    // An unknown version gets the 0x0103 record.
    EXPECT_EQ(createHeader(0x0104)->recordSize(), 86u);
}

// Encrypts plaintext header bytes with a fixed AES key and parses them again.
class ParseHeaderTest : public ::testing::Test {
protected:
    static constexpr uint32_t kBlock = 16;

    // Each call gives a new cipher set up with the same key, so one made for encrypting and one
    // made for decrypting agree from the first block.
    static std::unique_ptr<security::Cipher> keyedCipher() {
        auto cipher = security::createCipher(security::kCipherAes);
        cipher->blockCipher()->setKeyLength(16);
        const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        cipher->blockCipher()->setKey(key);
        return cipher;
    }

    // A plaintext header of length byte L for format 0x0103 with a valid check word.
    static Bytes plainHeader(uint8_t lengthByte) {
        const uint32_t total = headerLength(lengthByte, kBlock);
        Bytes bytes(total, 0x33);
        bytes[0] = lengthByte;
        // A total below 86 cannot hold the record and keeps the filler 0x33, as with length byte
        // 70, which gives 80.
        if (total >= EncodedHeader103::kRecordSize) {
            EncodedHeader103 header;
            header.attach(bytes.data(), total);
            header.clear();
            header.setName("entry.txt");
            header.setContentLength(5);
            // The check word is the complement of the total length: ~96 is 0xFFFFFF9F.
            header.setCheckWord(~total);
        }
        return bytes;
    }

    // Encrypts first and cuts afterwards, so keep counts bytes of ciphertext. The reader, input
    // and decryptor stay in members, which lets a test go on parsing where this call stopped.
    void parse(const Bytes& plain, size_t keep = SIZE_MAX) {
        Bytes cipherText = plain;
        keyedCipher()->encrypt(cipherText.data(), cipherText.data(),
                               static_cast<uint32_t>(cipherText.size()));
        cipherText.resize(std::min(keep, cipherText.size()));
        reader_ = std::make_unique<SliceReader>(cipherText_ = cipherText, 5);
        input_ = std::make_unique<BufferedInput>(reader_.get());
        decryptor_ = keyedCipher();
        parseHeader(block_, kVersion103, *input_, *decryptor_);
    }

    HeaderBlock block_;
    Bytes cipherText_;
    std::unique_ptr<SliceReader> reader_;
    std::unique_ptr<BufferedInput> input_;
    std::unique_ptr<security::Cipher> decryptor_;
};

TEST_F(ParseHeaderTest, ValidHeaderAttachesItsRecordAtTheEnd) {
    parse(plainHeader(87));
    ASSERT_EQ(block_.error, kDecodeOk);
    ASSERT_NE(block_.header, nullptr);
    EXPECT_EQ(block_.length, 96u);
    EXPECT_EQ(block_.header->getCheckWord(), 0xFFFFFF9Fu);
    char name[65];
    ASSERT_TRUE(block_.header->getName(name, sizeof name));
    EXPECT_STREQ(name, "entry.txt");
    EXPECT_EQ(block_.header->getContentLength(), 5u);
    // The record occupies bytes 10 to 95: its name sits 18 bytes in.
    EXPECT_EQ(std::memcmp(block_.buffer + 10 + 18, "entry.txt", 9), 0);
}

TEST_F(ParseHeaderTest, LengthByte255FillsTheWholeBuffer) {
    parse(plainHeader(255));
    EXPECT_EQ(block_.error, kDecodeOk);
    EXPECT_EQ(block_.length, 256u);
}

TEST_F(ParseHeaderTest, EndMarkerLeavesNoHeader) {
    Bytes marker(kBlock);
    // The end marker is one block holding 0 to 15. Its first byte, the length byte, is 0, which
    // gives a total of 16.
    for (uint32_t i = 0; i < kBlock; ++i) {
        marker[i] = static_cast<uint8_t>(i);
    }
    parse(marker);
    EXPECT_EQ(block_.error, kDecodeOk);
    EXPECT_EQ(block_.header, nullptr);
    EXPECT_EQ(block_.length, kBlock);

    marker[15] = 14;
    parse(marker);
    EXPECT_EQ(block_.error, kErrorCorrupt);
}

TEST_F(ParseHeaderTest, RejectsBadHeaders) {
    Bytes wrongCheck = plainHeader(87);
    // The record starts at 96 - 86 = 10 and its check word at 92, so 95 is the last byte of the
    // check word.
    wrongCheck[95] ^= 1;
    parse(wrongCheck);
    EXPECT_EQ(block_.error, kErrorCorrupt);

    parse(plainHeader(70)); // T = 80 < 86: the record would start before the header
    EXPECT_EQ(block_.error, kErrorCorrupt);
    EXPECT_EQ(block_.header, nullptr);

    parse(plainHeader(87), 15); // ends inside the first block
    EXPECT_EQ(block_.error, kErrorTruncated);
    parse(plainHeader(87), 95); // ends inside the rest
    EXPECT_EQ(block_.error, kErrorTruncated);
}

TEST_F(ParseHeaderTest, ContinuesTheCipherChainAcrossHeaders) {
    Bytes two = plainHeader(87);
    const Bytes second = plainHeader(100);
    two.insert(two.end(), second.begin(), second.end());
    // Both headers are encrypted in one run. The second can be read only if the first call
    // consumed exactly 96 bytes and left decryptor_ in step, so parse, which makes a new
    // decryptor, must not be used again here.
    parse(two);
    ASSERT_EQ(block_.error, kDecodeOk);
    parseHeader(block_, kVersion103, *input_, *decryptor_);
    ASSERT_EQ(block_.error, kDecodeOk);
    EXPECT_EQ(block_.length, 112u);
}

} // namespace
} // namespace codec::test
