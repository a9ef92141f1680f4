// CBC mode in the stored word order: NIST SP 800-38A F.2 examples with every
// 4-byte ciphertext group reversed, and the chaining rules of the mode.
#include "security/cipher/cbc_cipher.h"
#include "security/cipher/cipher.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

namespace security {
namespace {

using test::Bytes;
using test::fromHex;

constexpr const char* kSp800Iv = "000102030405060708090a0b0c0d0e0f";
constexpr const char* kSp800Plaintext =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";

struct CbcVector {
    const char* name;
    const char* key;
    const char* ciphertext; // as published, before the group reversal
};

// NIST SP 800-38A, appendix F.2.1, F.2.3 and F.2.5 (CBC-AES128, -AES192, -AES256).
constexpr CbcVector kSp800Vectors[] = {
    {"F.2.1", "2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"F.2.3", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd"},
    {"F.2.5", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

std::unique_ptr<Cipher> aesCbc(const Bytes& key) {
    std::unique_ptr<Cipher> mode = createCipher(kCipherAes);
    BlockCipher* aes = mode->blockCipher();
    EXPECT_TRUE(aes->setKeyLength(static_cast<uint32_t>(key.size())));
    aes->setKey(key.data());
    return mode;
}

TEST(CbcCipher, StoredFormOfTheSp800ExamplesDecryptsAndEncrypts) {
    const Bytes iv = fromHex(kSp800Iv);
    const Bytes plain = fromHex(kSp800Plaintext);
    for (const CbcVector& v : kSp800Vectors) {
        SCOPED_TRACE(v.name);
        const Bytes stored = test::reverseGroupsOfFour(fromHex(v.ciphertext));
        const std::unique_ptr<Cipher> mode = aesCbc(fromHex(v.key));

        mode->reset(iv.data(), 16);
        Bytes decrypted(stored.size());
        ASSERT_TRUE(mode->decrypt(stored.data(), decrypted.data(), 64));
        EXPECT_EQ(decrypted, plain);

        mode->reset(iv.data(), 16);
        Bytes encrypted(plain.size());
        ASSERT_TRUE(mode->encrypt(plain.data(), encrypted.data(), 64));
        EXPECT_EQ(encrypted, stored);
    }
}

TEST(CbcCipher, FirstStoredBlockOfF21BeginsWithTheReversedGroups) {
    const Bytes stored = test::reverseGroupsOfFour(fromHex(kSp800Vectors[0].ciphertext));
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 8), fromHex("acab4976 46b21981"));
}

// Decrypting in one call, in pieces of any whole number of blocks, in place
// or into a separate buffer gives the same plaintext.
TEST(CbcCipher, SplitCallsAndInPlaceMatchOneCall) {
    const Bytes iv = fromHex(kSp800Iv);
    const Bytes stored = test::reverseGroupsOfFour(fromHex(kSp800Vectors[2].ciphertext));
    const Bytes plain = fromHex(kSp800Plaintext);
    const std::unique_ptr<Cipher> mode = aesCbc(fromHex(kSp800Vectors[2].key));
    for (const uint32_t piece : {16u, 32u, 48u}) {
        SCOPED_TRACE(piece);
        mode->reset(iv.data(), 16);
        Bytes split(stored.size());
        for (uint32_t offset = 0; offset < 64; offset += piece) {
            const uint32_t length = std::min(piece, 64 - offset);
            ASSERT_TRUE(mode->decrypt(stored.data() + offset, split.data() + offset, length));
        }
        EXPECT_EQ(split, plain);

        mode->reset(iv.data(), 16);
        Bytes inPlace = stored;
        for (uint32_t offset = 0; offset < 64; offset += piece) {
            const uint32_t length = std::min(piece, 64 - offset);
            ASSERT_TRUE(mode->decrypt(inPlace.data() + offset, inPlace.data() + offset, length));
        }
        EXPECT_EQ(inPlace, plain);
    }
}

TEST(CbcCipher, EncryptInPlaceAndInPiecesMatchesOneCall) {
    const Bytes iv = fromHex(kSp800Iv);
    const Bytes plain = fromHex(kSp800Plaintext);
    const std::unique_ptr<Cipher> mode = aesCbc(fromHex(kSp800Vectors[0].key));
    mode->reset(iv.data(), 16);
    Bytes data = plain;
    ASSERT_TRUE(mode->encrypt(data.data(), data.data(), 16));
    ASSERT_TRUE(mode->encrypt(data.data() + 16, data.data() + 16, 48));
    EXPECT_EQ(data, test::reverseGroupsOfFour(fromHex(kSp800Vectors[0].ciphertext)));
}

// A refused call (partial block) or an empty one leaves the chain alone: the
// next correct call continues from the same chaining value.
TEST(CbcCipher, RefusedAndEmptyCallsLeaveTheChainUntouched) {
    const Bytes iv = fromHex(kSp800Iv);
    const Bytes stored = test::reverseGroupsOfFour(fromHex(kSp800Vectors[0].ciphertext));
    const Bytes plain = fromHex(kSp800Plaintext);
    const std::unique_ptr<Cipher> mode = aesCbc(fromHex(kSp800Vectors[0].key));
    mode->reset(iv.data(), 16);

    Bytes out(64, 0xee);
    ASSERT_TRUE(mode->decrypt(stored.data(), out.data(), 16));
    EXPECT_FALSE(mode->decrypt(stored.data() + 16, out.data() + 16, 20));
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(48, 0xee));
    EXPECT_TRUE(mode->decrypt(stored.data() + 16, out.data() + 16, 0));
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(48, 0xee));
    EXPECT_FALSE(mode->encrypt(plain.data(), out.data() + 16, 20));
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(48, 0xee));
    ASSERT_TRUE(mode->decrypt(stored.data() + 16, out.data() + 16, 48));
    EXPECT_EQ(out, plain);
}

// A fresh object and both forms of "no IV" chain from zero; a short IV is
// padded with zeros rather than read past its end.
TEST(CbcCipher, MissingIvMeansAnAllZeroChain) {
    const Bytes key = fromHex(kSp800Vectors[0].key);
    const Bytes stored = test::reverseGroupsOfFour(fromHex(kSp800Vectors[0].ciphertext));
    const std::unique_ptr<Cipher> fresh = aesCbc(key);
    Bytes expected(64);
    ASSERT_TRUE(fresh->decrypt(stored.data(), expected.data(), 64));

    const Bytes zeroIv(16, 0);
    const Bytes iv = fromHex(kSp800Iv);
    const std::unique_ptr<Cipher> mode = aesCbc(key);
    const auto decryptAfter = [&](const uint8_t* resetIv, uint32_t resetLength) {
        mode->reset(iv.data(), 16); // a non-zero chain that the next reset must clear
        mode->reset(resetIv, resetLength);
        Bytes out(64);
        EXPECT_TRUE(mode->decrypt(stored.data(), out.data(), 64));
        return out;
    };
    EXPECT_EQ(decryptAfter(nullptr, 16), expected);
    EXPECT_EQ(decryptAfter(iv.data(), 0), expected);
    EXPECT_EQ(decryptAfter(zeroIv.data(), 16), expected);

    Bytes paddedIv(iv.begin(), iv.begin() + 5);
    paddedIv.resize(16, 0);
    const Bytes shortIv(iv.begin(), iv.begin() + 5);
    EXPECT_EQ(decryptAfter(shortIv.data(), 5), decryptAfter(paddedIv.data(), 16));
}

// Triple DES through the same mode: 8-byte blocks chain the same way, and the
// stored form is the reversed groups of a textbook CBC over the block function.
// Lengths of 0 to 13 blocks cover the four-block decryption path, its
// remainder, and a split call whose first part is not a whole group.
TEST(CbcCipher, TripleDesChainsLikeTextbookCbcWithReversedGroups) {
    for (const uint32_t keyLength : {8u, 16u, 24u}) {
        for (uint32_t blocks = 0; blocks <= 13; ++blocks) {
            SCOPED_TRACE(testing::Message() << keyLength << "-byte key, " << blocks << " blocks");
            std::unique_ptr<Cipher> mode = createCipher(kCipherTripleDes);
            BlockCipher* des = mode->blockCipher();
            ASSERT_TRUE(des->setKeyLength(keyLength));
            const Bytes key = test::counting(keyLength, static_cast<uint8_t>(blocks));
            des->setKey(key.data());
            const Bytes iv = test::counting(8, 0xa0);
            const Bytes plain = test::counting(8 * blocks, 0x11);
            const uint32_t length = 8 * blocks;

            Bytes textbook(plain.size());
            Bytes previous = iv;
            for (size_t offset = 0; offset < plain.size(); offset += 8) {
                uint8_t block[8];
                for (int i = 0; i < 8; ++i)
                    block[i] = plain[offset + i] ^ previous[i];
                ASSERT_TRUE(des->encrypt(block, block, 8));
                std::copy_n(block, 8, textbook.begin() + offset);
                previous.assign(block, block + 8);
            }

            mode->reset(iv.data(), 8);
            Bytes stored(plain.size());
            ASSERT_TRUE(mode->encrypt(plain.data(), stored.data(), length));
            EXPECT_EQ(stored, test::reverseGroupsOfFour(textbook));

            mode->reset(iv.data(), 8);
            Bytes inPlace = stored;
            const uint32_t first = 8 * (blocks / 2);
            ASSERT_TRUE(mode->decrypt(inPlace.data(), inPlace.data(), first));
            ASSERT_TRUE(
                mode->decrypt(inPlace.data() + first, inPlace.data() + first, length - first));
            EXPECT_EQ(inPlace, plain);
        }
    }
}

} // namespace
} // namespace security
