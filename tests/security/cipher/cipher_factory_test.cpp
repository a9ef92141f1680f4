// The factory from document cipher ids, the key-length rules and the
// electronic-codebook length rules of BlockCipher.
#include "security/cipher/cbc_cipher.h"
#include "security/cipher/cipher.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace security {
namespace {

using test::Bytes;

// Checks cipher creation by id, then key lengths and direct block operations on the ciphers
// created. Expected values sit in tables that the tests loop over, with a trace naming the id of a
// failing row. Each pass creates a new object, so a length or key set for one row cannot affect
// the next.
struct KnownCipher {
    uint16_t id;
    uint32_t blockSize;
    uint32_t keyLength;
    uint32_t minKeyLength;
    uint32_t maxKeyLength;
};

constexpr KnownCipher kKnownCiphers[] = {
    {kCipherTripleDes, 8, 24, 8, 24},
    {kCipherAes, 16, 32, 16, 32},
};

// The lengths are read before any setKeyLength call, so they are the defaults of a new object. The
// dynamic_cast shows that the mode is CBC and not just some Cipher.
TEST(CipherFactory, KnownIdsGiveCbcOverTheirBlockCipherWithClassDefaults) {
    for (const KnownCipher& known : kKnownCiphers) {
        SCOPED_TRACE(known.id);
        const std::unique_ptr<Cipher> mode = createCipher(known.id);
        ASSERT_NE(mode, nullptr);
        EXPECT_NE(dynamic_cast<CBCCipher*>(mode.get()), nullptr);
        const BlockCipher* block = mode->blockCipher();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->blockSize(), known.blockSize);
        EXPECT_EQ(block->keyLength(), known.keyLength);
        EXPECT_EQ(block->minKeyLength(), known.minKeyLength);
        EXPECT_EQ(block->maxKeyLength(), known.maxKeyLength);
        EXPECT_EQ(block->cipherId(), known.id);
        EXPECT_FALSE(block->isStreamCipher());
    }
}

TEST(CipherFactory, UnknownIdsGiveAModeObjectWithoutBlockCipher) {
    for (const uint16_t id : {0, 1, 2, 3, 6, 7, 65535}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(createBlockCipher(id), nullptr);
        const std::unique_ptr<Cipher> mode = createCipher(id);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->blockCipher(), nullptr);
        // Such an object refuses work instead of touching a missing cipher.
        mode->reset(nullptr, 0);
        // Sixteen bytes are whole blocks for both 8-byte and 16-byte ciphers, so the refusal
        // cannot be put down to a partial block.
        uint8_t buffer[16] = {};
        EXPECT_FALSE(mode->decrypt(buffer, buffer, sizeof buffer));
        EXPECT_FALSE(mode->encrypt(buffer, buffer, sizeof buffer));
    }
}

struct KeyLengthCase {
    uint16_t id;
    uint32_t requested;
    bool accepted;
};

// AES accepts any length in these rows from 16 to 32, even 20, which has no key schedule, while
// triple DES refuses 12 and 20 although they lie between its limits. The entry 129 / 8 is integer
// division and asks for 16 bytes.
constexpr KeyLengthCase kKeyLengthCases[] = {
    {kCipherAes, 16, true},        {kCipherAes, 24, true},        {kCipherAes, 32, true},
    {kCipherAes, 20, true},        {kCipherAes, 129 / 8, true},   {kCipherAes, 15, false},
    {kCipherAes, 33, false},       {kCipherAes, 0, false},        {kCipherTripleDes, 8, true},
    {kCipherTripleDes, 16, true},  {kCipherTripleDes, 24, true},  {kCipherTripleDes, 12, false},
    {kCipherTripleDes, 20, false}, {kCipherTripleDes, 32, false}, {kCipherTripleDes, 0, false},
};

TEST(CipherFactory, SetKeyLengthAcceptsOrKeepsThePreviousLength) {
    for (const KeyLengthCase& c : kKeyLengthCases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " length " << c.requested);
        const std::unique_ptr<BlockCipher> cipher = createBlockCipher(c.id);
        ASSERT_NE(cipher, nullptr);
        // Move away from the default first so that "kept" is observable.
        const uint32_t previous = c.id == kCipherAes ? 17 : 16;
        ASSERT_TRUE(cipher->setKeyLength(previous));
        // A refusal must leave the earlier length in force: AES asked for 15 still reports 17, and
        // triple DES asked for 12 still reports 16.
        EXPECT_EQ(cipher->setKeyLength(c.requested), c.accepted);
        EXPECT_EQ(cipher->keyLength(), c.accepted ? c.requested : previous);
    }
}

// Twenty bytes are one whole AES block and 4 bytes over. The call must be refused as a whole,
// without processing the first 16 bytes, and the 0xee filler reveals any write. Length 0 counts as
// success and also writes nothing.
TEST(BlockCipherCodebook, RefusesPartialBlocksWithoutWritingAndAcceptsNothing) {
    const std::unique_ptr<BlockCipher> aes = createBlockCipher(kCipherAes);
    const Bytes key(32, 0x42);
    aes->setKey(key.data());
    const Bytes input = test::counting(20);
    Bytes output(20, 0xee);
    EXPECT_FALSE(aes->decrypt(input.data(), output.data(), 20));
    EXPECT_FALSE(aes->encrypt(input.data(), output.data(), 20));
    EXPECT_EQ(output, Bytes(20, 0xee));
    EXPECT_TRUE(aes->decrypt(input.data(), output.data(), 0));
    EXPECT_TRUE(aes->encrypt(input.data(), output.data(), 0));
    EXPECT_EQ(output, Bytes(20, 0xee));
}

// Several blocks in one call equal the blocks one at a time, in place or not,
// and decrypt undoes encrypt, for both block sizes.
TEST(BlockCipherCodebook, BlocksAreIndependentAndInPlaceIsAllowed) {
    for (const uint16_t id : {kCipherTripleDes, kCipherAes}) {
        SCOPED_TRACE(id);
        const std::unique_ptr<BlockCipher> cipher = createBlockCipher(id);
        // The key is made to fit the default length, 24 bytes for triple DES and 32 for AES, so
        // setKeyLength is not needed.
        const Bytes key = test::counting(cipher->keyLength(), 0x30);
        cipher->setKey(key.data());
        const uint32_t b = cipher->blockSize();
        const Bytes plain = test::counting(3 * b, 0x80);

        Bytes whole(plain.size());
        ASSERT_TRUE(cipher->encrypt(plain.data(), whole.data(), 3 * b));
        // Each block encrypted alone must equal its slice of the three-block result, which would
        // fail if one block influenced the next or landed at the wrong offset.
        for (uint32_t i = 0; i < 3; ++i) {
            Bytes single(b);
            ASSERT_TRUE(cipher->encrypt(plain.data() + i * b, single.data(), b));
            EXPECT_TRUE(std::equal(single.begin(), single.end(), whole.begin() + i * b));
        }
        // The object has only encrypted so far and now changes direction. The key is not set
        // again, so decryption succeeds only if reset keeps it.
        cipher->reset();
        Bytes inPlace = whole;
        ASSERT_TRUE(cipher->decrypt(inPlace.data(), inPlace.data(), 3 * b));
        EXPECT_EQ(inPlace, plain);
    }
}

} // namespace
} // namespace security
