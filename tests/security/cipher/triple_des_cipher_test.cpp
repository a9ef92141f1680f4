// The DES-family block function of cipher id 4: its own known answers, the
// dropped low key bits, the computed SP tables and the single-key class.
#include "security/cipher/des_cipher.h"
#include "security/cipher/des_tables.h"
#include "security/cipher/triple_des_cipher.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

namespace security {
namespace {

using test::Bytes;
using test::fromHex;

struct DesVector {
    const char* name;
    Bytes key;
    Bytes block;
    const char* ciphertext;
};

const std::vector<DesVector>& knownAnswers() {
    static const std::vector<DesVector> vectors = {
        {"zero 8-byte key", Bytes(8, 0), Bytes(8, 0), "6b434ec8b6329a71"},
        {"zero 24-byte key", Bytes(24, 0), Bytes(8, 0), "5702a302fc2e4550"},
        {"counting 24-byte key", test::counting(24), test::counting(8), "6eefebb9fb5694f5"},
        {"counting 16-byte key", test::counting(16), test::counting(8), "dffac531fc06bc5c"},
        {"counting 8-byte key", test::counting(8), test::counting(8), "9ea005038e489072"},
        // 24 bytes whose last 8 repeat the first 8 behave as the 16-byte key.
        {"24-byte key, K3 = K1",
         [] {
             Bytes key = test::counting(16);
             key.insert(key.end(), key.begin(), key.begin() + 8);
             return key;
         }(),
         test::counting(8), "dffac531fc06bc5c"},
    };
    return vectors;
}

std::unique_ptr<TripleDESCipher> keyed(const Bytes& key) {
    auto des = std::make_unique<TripleDESCipher>();
    EXPECT_TRUE(des->setKeyLength(static_cast<uint32_t>(key.size())));
    des->setKey(key.data());
    return des;
}

Bytes encryptOne(BlockCipher& cipher, const Bytes& block) {
    Bytes out(8);
    EXPECT_TRUE(cipher.encrypt(block.data(), out.data(), 8));
    return out;
}

TEST(TripleDesCipher, KnownAnswersBothDirections) {
    for (const DesVector& v : knownAnswers()) {
        SCOPED_TRACE(v.name);
        const auto des = keyed(v.key);
        const Bytes expected = fromHex(v.ciphertext);
        EXPECT_EQ(encryptOne(*des, v.block), expected);
        Bytes back(8);
        ASSERT_TRUE(des->decrypt(expected.data(), back.data(), 8));
        EXPECT_EQ(back, v.block);
    }
}

TEST(TripleDesCipher, LowBitOfEveryKeyByteIsIgnored) {
    for (const DesVector& v : knownAnswers()) {
        const Bytes expected = fromHex(v.ciphertext);
        for (size_t i = 0; i < v.key.size(); ++i) {
            SCOPED_TRACE(testing::Message() << v.name << ", byte " << i);
            Bytes flipped = v.key;
            flipped[i] ^= 1;
            EXPECT_EQ(encryptOne(*keyed(flipped), v.block), expected);
        }
    }
}

// Any other key bit does matter: the low-bit rule is not an accident of a
// schedule that ignores its key.
TEST(TripleDesCipher, EveryOtherKeyBitChangesTheResult) {
    const DesVector& v = knownAnswers()[2];
    const Bytes expected = fromHex(v.ciphertext);
    for (size_t i = 0; i < v.key.size(); ++i) {
        for (int bit = 1; bit < 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "byte " << i << " bit " << bit);
            Bytes flipped = v.key;
            flipped[i] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_NE(encryptOne(*keyed(flipped), v.block), expected);
        }
    }
}

TEST(TripleDesCipher, SpTableEntries) {
    EXPECT_EQ(detail::kDesSp1[0], 0x01010400u);
    EXPECT_EQ(detail::kDesSp1[1], 0u);
    EXPECT_EQ(detail::kDesSp1[63], 0x01010004u);
    EXPECT_EQ(detail::kDesSp2[0], 0x80108020u);
    EXPECT_EQ(detail::kDesSp8[0], 0x10001040u);
}

// Each SP table spreads its S-box over exactly the four output bits that P
// gives that box, so the eight tables cover all 32 bits without overlap.
TEST(TripleDesCipher, SpTablesPartitionTheWord) {
    const detail::DesSpTable* tables[] = {&detail::kDesSp1, &detail::kDesSp2, &detail::kDesSp3,
                                          &detail::kDesSp4, &detail::kDesSp5, &detail::kDesSp6,
                                          &detail::kDesSp7, &detail::kDesSp8};
    uint32_t covered = 0;
    for (const detail::DesSpTable* table : tables) {
        uint32_t bits = 0;
        for (const uint32_t entry : *table)
            bits |= entry;
        EXPECT_EQ(__builtin_popcount(bits), 4);
        EXPECT_EQ(covered & bits, 0u);
        covered |= bits;
    }
    EXPECT_EQ(covered, 0xffffffffu);
}

// The single-key class is the one-stage function of an 8-byte Triple DES key.
TEST(DesCipher, EqualsTheSingleStageOfTripleDes) {
    DESCipher des;
    EXPECT_EQ(des.blockSize(), 8u);
    EXPECT_EQ(des.keyLength(), 8u);
    EXPECT_FALSE(des.setKeyLength(16));
    const Bytes key = test::counting(8);
    des.setKey(key.data());
    const Bytes expected = fromHex("9ea005038e489072");
    EXPECT_EQ(encryptOne(des, test::counting(8)), expected);
    Bytes back(8);
    ASSERT_TRUE(des.decrypt(expected.data(), back.data(), 8));
    EXPECT_EQ(back, test::counting(8));
}

// The stage count follows keyLength at every call; after a change of length and
// a new key the cipher is the cipher of that key.
TEST(TripleDesCipher, ReKeyingAtAnotherLength) {
    const auto des = keyed(test::counting(24));
    ASSERT_TRUE(des->setKeyLength(8));
    const Bytes key = test::counting(8);
    des->setKey(key.data());
    EXPECT_EQ(encryptOne(*des, test::counting(8)), fromHex("9ea005038e489072"));
}

} // namespace
} // namespace security
