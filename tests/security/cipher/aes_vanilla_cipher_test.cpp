// AES against FIPS 197 appendix C and the lazy one-direction schedule.
#include "security/cipher/aes_vanilla_cipher.h"
#include "security/cipher/cbc_cipher.h"
#include "test_bytes.h"

#include <gtest/gtest.h>


namespace security {
namespace {

using test::Bytes;
using test::fromHex;

constexpr const char* kPlaintext = "00112233445566778899aabbccddeeff";

struct AesVector {
    uint32_t keyLength;
    const char* ciphertext;
};

// FIPS 197 appendix C.1, C.2 and C.3: key 00 01 02 ... of 16, 24 and 32 bytes.
constexpr AesVector kFips197Vectors[] = {
    {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {32, "8ea2b7ca516745bfeafc49904b496089"},
};

std::unique_ptr<AesVanillaCipher> makeKeyed(const Bytes& key) {
    auto aes = std::make_unique<AesVanillaCipher>();
    EXPECT_TRUE(aes->setKeyLength(static_cast<uint32_t>(key.size())));
    aes->setKey(key.data());
    return aes;
}

TEST(AesVanillaCipher, Fips197AppendixCBothDirections) {
    const Bytes plain = fromHex(kPlaintext);
    for (const AesVector& v : kFips197Vectors) {
        SCOPED_TRACE(v.keyLength);
        const Bytes expected = fromHex(v.ciphertext);
        const auto aes = makeKeyed(test::counting(v.keyLength));
        Bytes out(16);
        ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
        EXPECT_EQ(out, expected);
        EXPECT_EQ(aes->rounds(), 6 + v.keyLength / 4);

        const auto inverse = makeKeyed(test::counting(v.keyLength));
        ASSERT_TRUE(inverse->decrypt(expected.data(), out.data(), 16));
        EXPECT_EQ(out, plain);
    }
}

// The first block operation decides the schedule's direction; reset (and a
// change of direction) makes the next one build the schedule it needs.
TEST(AesVanillaCipher, ScheduleFollowsTheDirectionOfUse) {
    const Bytes plain = fromHex(kPlaintext);
    const AesVector& v = kFips197Vectors[2];
    const Bytes cipherBytes = fromHex(v.ciphertext);
    const auto aes = makeKeyed(test::counting(32));
    Bytes out(16);

    ASSERT_TRUE(aes->decrypt(cipherBytes.data(), out.data(), 16));
    EXPECT_EQ(out, plain);
    aes->reset();
    ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
    EXPECT_EQ(out, cipherBytes);
    // No reset: the direction change alone rebuilds rather than mixing schedules.
    ASSERT_TRUE(aes->decrypt(cipherBytes.data(), out.data(), 16));
    EXPECT_EQ(out, plain);
    ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
    EXPECT_EQ(out, cipherBytes);
}

TEST(AesVanillaCipher, NewKeyAfterUseIsScheduledAfresh) {
    const Bytes plain = fromHex(kPlaintext);
    const auto aes = makeKeyed(Bytes(32, 0xff));
    Bytes out(16);
    ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
    ASSERT_TRUE(aes->setKeyLength(16));
    const Bytes key = test::counting(16);
    aes->setKey(key.data());
    ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
    EXPECT_EQ(out, fromHex(kFips197Vectors[0].ciphertext));
}

// Lengths that pass setKeyLength but have no AES schedule give no rounds and
// leave the block as it is.
TEST(AesVanillaCipher, KeyLengthsWithoutScheduleLeaveBlocksUnchanged) {
    const Bytes plain = fromHex(kPlaintext);
    for (const uint32_t length : {17u, 20u, 23u, 25u, 31u}) {
        SCOPED_TRACE(length);
        const auto aes = makeKeyed(test::counting(length));
        Bytes out(16);
        ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
        EXPECT_EQ(out, plain);
        EXPECT_EQ(aes->rounds(), 0u);
        aes->reset();
        ASSERT_TRUE(aes->decrypt(plain.data(), out.data(), 16));
        EXPECT_EQ(out, plain);
    }
}

} // namespace
} // namespace security
