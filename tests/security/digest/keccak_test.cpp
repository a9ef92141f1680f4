// Keccak-f[1600] and the sponge's padding (Keccak submission, byte 0x01).
#include "security/digest/keccak_digest.h"
#include "tests/security/digest/test_support.h"

#include <gtest/gtest.h>

namespace security {
namespace {

using test::toHex;

// The state goes in as 25 zero lanes and is permuted in place. Lanes 0 and 24 are stored low byte
// first, the sponge's byte order, so the text e7dde140798f25f1 stands for the lane value
// 0xf1258f7940e1dde7.
TEST(KeccakF1600, PermutationOfTheZeroState) {
    uint64_t lanes[25] = {};
    detail::keccakF1600(lanes);
    uint8_t first[8], last[8];
    storeLittleEndian64(first, lanes[0]);
    storeLittleEndian64(last, lanes[24]);
    EXPECT_EQ(toHex(first, 8), "e7dde140798f25f1");
    EXPECT_EQ(toHex(last, 8), "49a2ec5c7bfff1ea");
}

// `length` sets the digest width and also how many bytes are printed, so it must not exceed the
// 64-byte buffer. The 0 passed to finish asks for the full width.
std::string keccakHex(uint32_t length, const test::Bytes& message) {
    KeccakF1600Digest digest(length);
    digest.update(message.data(), static_cast<uint32_t>(message.size()));
    uint8_t out[64];
    digest.finish(out, 0);
    return toHex(out, length);
}

TEST(KeccakF1600Digest, PublishedValuesAreNotSha3) {
    EXPECT_EQ(keccakHex(32, {}),
              "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    EXPECT_NE(keccakHex(32, {}), // FIPS 202 SHA3-256 of the empty message
              "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
    EXPECT_EQ(keccakHex(32, test::fromText("abc")),
              "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
    // Four leading bytes are enough here to tell the widths apart; the boundary test below
    // compares whole digests.
    EXPECT_EQ(keccakHex(28, {}).substr(0, 8), "f7183750");
    EXPECT_EQ(keccakHex(48, {}).substr(0, 8), "2c23146a");
    EXPECT_EQ(keccakHex(64, {}).substr(0, 8), "0eab42de");
}

// A message of R - 1 bytes takes the single padding byte 0x81; a message of R
// bytes is absorbed by update, and finish absorbs a block of padding alone.
// Both are checked against a sponge driven by hand over the permutation.
TEST(KeccakF1600Digest, PaddingAtTheRateBoundary) {
    for (uint32_t length : {28u, 32u, 48u, 64u}) {
        KeccakF1600Digest digest(length);
        const uint32_t rate = digest.blockSize();
        // Widths 28, 32, 48 and 64 give rates of 144, 136, 104 and 72 bytes, each a whole number
        // of 8-byte lanes.
        EXPECT_EQ(rate, 200 - 2 * length) << length;
        for (uint32_t messageLength : {rate - 1, rate}) {
            const test::Bytes message(messageLength, 0xa5);
            uint64_t lanes[25] = {};
            auto absorb = [&](const uint8_t* block) {
                // Only the rate lanes take input: 17 of 25 at width 32. The others change through
                // the permutation alone.
                for (uint32_t i = 0; i < rate / 8; ++i) {
                    lanes[i] ^= loadLittleEndian64(block + 8 * i);
                }
                detail::keccakF1600(lanes);
            };
            std::vector<uint8_t> last(rate, 0);
            if (messageLength == rate) {
                absorb(message.data());
                last[0] = 0x01;
                last[rate - 1] = 0x80;
            } else {
                std::copy(message.begin(), message.end(), last.begin());
                // First and last padding byte coincide here, so 0x01 and 0x80 merge into one.
                last[rate - 1] = 0x81;
            }
            absorb(last.data());
            uint8_t expected[64];
            // Eight lanes cover the widest digest, and 64 bytes fit the smallest rate, 72, so no
            // second squeeze is needed.
            for (uint32_t i = 0; i < 8; ++i) {
                storeLittleEndian64(expected + 8 * i, lanes[i]);
            }
            EXPECT_EQ(keccakHex(length, message), toHex(expected, length))
                << "width " << length << ", message " << messageLength;
        }
    }
}

TEST(KeccakF1600Digest, LengthSwitchDropsHeldInputAndRefusesOtherLengths) {
    KeccakF1600Digest digest;
    EXPECT_EQ(digest.outputLength(), 32u);
    EXPECT_EQ(digest.blockSize(), 136u);
    digest.update(reinterpret_cast<const uint8_t*>("lost"), 4);
    ASSERT_TRUE(digest.setOutputLength(32)); // a new engine even at the same length
    uint8_t out[64];
    // Sixteen bytes requested from a 32-byte digest are its leading half. They match the empty
    // message, which shows that "lost" was dropped.
    digest.finish(out, 16);
    EXPECT_EQ(toHex(out, 16), "c5d2460186f7233c927e7db2dcc703c0");
    for (uint32_t refused : {0u, 20u, 31u, 36u, 72u}) {
        EXPECT_FALSE(digest.setOutputLength(refused)) << refused;
    }
    // A refused length must leave the earlier width and rate in force.
    EXPECT_EQ(digest.outputLength(), 32u);
    EXPECT_EQ(digest.blockSize(), 136u);
}

} // namespace
} // namespace security
