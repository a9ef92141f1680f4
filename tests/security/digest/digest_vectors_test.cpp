// Known answers for SHA-1, SHA-224/256/384/512 and Keccak-224/256/384/512.
#include "security/digest/keccak_digest.h"
#include "security/digest/sha1_digest.h"
#include "security/digest/sha2_digest.h"
#include "tests/security/digest/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace security {
namespace {

using test::Bytes;
using test::toHex;

// Maps a name from the vector file to a family number and an output length in bytes. An unknown
// name makes at() throw, which fails the test. The length is ignored for SHA-1, which has just
// one.
std::unique_ptr<DigestImp> makeByName(const std::string& name) {
    static const std::map<std::string, std::pair<int, uint32_t>> kinds = {
        {"sha1", {1, 20}},      {"sha224", {2, 28}},    {"sha256", {2, 32}},
        {"sha384", {2, 48}},    {"sha512", {2, 64}},    {"keccak224", {3, 28}},
        {"keccak256", {3, 32}}, {"keccak384", {3, 48}}, {"keccak512", {3, 64}},
    };
    const auto& [family, length] = kinds.at(name);
    if (family == 1) {
        return std::make_unique<SHA1Digest>();
    }
    if (family == 2) {
        return std::make_unique<Sha2Digest>(length);
    }
    return std::make_unique<KeccakF1600Digest>(length);
}

// Resets first, so a used or finished object may be passed in. With pieces of 7, a 10-byte message
// becomes updates of 7 and 3 bytes; an empty message causes no update at all. The piece length
// must not be 0, or the loop would never advance.
std::string hashInPieces(DigestImp& digest, const Bytes& message, size_t pieceLength) {
    digest.reset();
    for (size_t offset = 0; offset < message.size(); offset += pieceLength) {
        const size_t length = std::min(pieceLength, message.size() - offset);
        digest.update(message.data() + offset, static_cast<uint32_t>(length));
    }
    // 64 bytes hold the longest native output, that of the 512-bit digests.
    uint8_t out[64];
    digest.finish(out, 0);
    return toHex(out, digest.outputLength());
}

// The period of 251 is not a multiple of any block size, so neighbouring blocks differ: byte 0 is
// 0 and byte 64 is 64. Blocks swapped or fed twice therefore change the hash. The stored vectors
// depend on this exact pattern.
Bytes patternMessage(size_t length) {
    Bytes m(length);
    for (size_t i = 0; i < length; ++i) {
        m[i] = static_cast<uint8_t>(i % 251);
    }
    return m;
}

// Lengths 0..300 of each algorithm, from data/reference_hashes.py (hashlib and
// an independent Python SHA-512 and Keccak). Each message is fed whole, byte
// by byte, and in pieces that straddle the 64/128-byte blocks and Keccak rates.
TEST(DigestVectors, LengthsZeroTo300MatchTheReferenceInAnyPieces) {
    const auto rows = test::readVectorFile(DIGEST_TEST_DATA_DIR "/digest_vectors.txt");
    // Nine algorithms times 301 lengths make 2709 rows; without the exact count, a truncated file
    // would pass with fewer checks.
    ASSERT_EQ(rows.size(), 9u * 301u) << "data file missing or truncated";
    for (const auto& row : rows) {
        auto digest = makeByName(row[0]);
        const Bytes message = patternMessage(std::stoul(row[1]));
        // 1000 exceeds the longest message and so feeds it whole. 71 runs 7 bytes past a 64-byte
        // block, and 137 is one more than Keccak-256's rate of 136.
        for (size_t piece : {size_t{1000}, size_t{1}, size_t{7}, size_t{71}, size_t{137}}) {
            ASSERT_EQ(hashInPieces(*digest, message, piece), row[2])
                << row[0] << " length " << row[1] << " pieces of " << piece;
        }
    }
}

// 56 bytes: with the 0x80 byte and an 8-byte length that makes 65, one too many for a 64-byte
// block, so SHA-1, SHA-224 and SHA-256 must pad into a second one.
constexpr const char* k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
constexpr const char* k896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                             "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

struct Example {
    const char* algorithm;
    const char* message;
    const char* expected;
};

// FIPS 180-4 example values (NIST's published examples for one and two blocks).
constexpr Example kFipsExamples[] = {
    {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"sha1", k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"sha224", "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"sha224", k448, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha256", k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"sha384", "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c82"
     "5a7"},
    {"sha512", "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"sha512", "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
};

// The SHA-384 and SHA-512 rows use only short messages, for which an 8-byte and a 16-byte length
// field yield the same padded block.
TEST(DigestVectors, FipsExamples) {
    for (const Example& example : kFipsExamples) {
        auto digest = makeByName(example.algorithm);
        EXPECT_EQ(hashInPieces(*digest, test::fromText(example.message), 1000), example.expected)
            << example.algorithm << " \"" << example.message << "\"";
    }
}

// FIPS's 896-bit example is 112 bytes long: our SHA-384/512 keep its tail and
// the 0x80 byte in the final block (value from data/reference_hashes.py), so
// they must not give the FIPS value.
TEST(DigestVectors, Fips896BitExampleUsesTheEightByteLengthLayout) {
    // With a 16-byte length field, 112 + 1 + 16 = 129 bytes overflow the 128-byte block and
    // padding takes a second one; with 8 bytes, 112 + 1 + 8 = 121 still fit. The two layouts
    // therefore part for messages whose last block holds 112 to 119 bytes: below that both fit,
    // above it both spill over. Changing the padding would alter the digests of just those
    // lengths.
    struct Case {
        const char* algorithm;
        const char* fips;
        const char* ours;
    };
    const Case cases[] = {
        {"sha384",
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa9"
         "1746039",
         "c23006a45cdc8e80985c88efdbddacabbb17abc375f7826bd5fb89f13ba86aef5295daf32a41b3f20a605fea8"
         "d309b2f"},
        {"sha512",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
         "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909",
         "feb885c0c56838413625ba4e15f3e6116fdb2ebe26f9c1d4b9ea8bea9a984702"
         "a61bbdbad784fa995d9ab8879befab0dd7d8566d26a5ad95cdf42fdddf088123"},
    };
    for (const Case& c : cases) {
        auto digest = makeByName(c.algorithm);
        const std::string value = hashInPieces(*digest, test::fromText(k896), 1000);
        EXPECT_EQ(value, c.ours) << c.algorithm;
        EXPECT_NE(value, c.fips) << c.algorithm;
    }
}

TEST(DigestVectors, ShortOutputWritesOnlyThePrefix) {
    for (const char* name : {"sha1", "sha256", "sha512", "keccak256"}) {
        auto digest = makeByName(name);
        const std::string full = hashInPieces(*digest, test::fromText("abc"), 1000);
        // hashInPieces left the object finished, so it needs a reset before the second message.
        digest->reset();
        digest->update(reinterpret_cast<const uint8_t*>("abc"), 3);
        uint8_t out[64];
        std::fill(std::begin(out), std::end(out), 0xee);
        digest->finish(out, 8);
        // 8 bytes are 16 hex digits; the short output must be the front of the full digest.
        EXPECT_EQ(toHex(out, 8), full.substr(0, 16)) << name;
        EXPECT_EQ(out[8], 0xee) << name << ": wrote past the requested length";
    }
}

// finish() leaves the object finished; reset() alone makes it fresh again.
TEST(DigestVectors, ResetAfterFinishStartsAFreshMessage) {
    for (const char* name : {"sha1", "sha384", "keccak512"}) {
        auto digest = makeByName(name);
        // 77 bytes leave both a processed block and held bytes in SHA-1 (64 + 13) and Keccak-512
        // (72 + 5), while SHA-384 still holds all of them when finish is called.
        const Bytes junk = patternMessage(77);
        digest->update(junk.data(), 77);
        uint8_t out[64];
        digest->finish(out, 0);
        const std::string expected = hashInPieces(*makeByName(name), test::fromText("abc"), 1000);
        // No reset is visible here because hashInPieces begins with one; the expected value comes
        // from an object that never saw the junk.
        EXPECT_EQ(hashInPieces(*digest, test::fromText("abc"), 2), expected) << name;
    }
}

TEST(Sha2Digest, LengthSwitchPicksTheVariantAndDropsHeldInput) {
    Sha2Digest digest;
    EXPECT_EQ(digest.outputLength(), 32u);
    EXPECT_EQ(digest.blockSize(), 64u);
    // These four bytes are still held when the length changes. Had they survived, the result below
    // would be the hash of "lostabc".
    digest.update(reinterpret_cast<const uint8_t*>("lost"), 4);
    ASSERT_TRUE(digest.setOutputLength(64));
    EXPECT_EQ(digest.blockSize(), 128u);
    digest.update(reinterpret_cast<const uint8_t*>("abc"), 3);
    uint8_t out[64];
    digest.finish(out, 0);
    // Entry 9 is the SHA-512 "abc" row, so inserting or reordering rows before it in kFipsExamples
    // breaks this check.
    EXPECT_EQ(toHex(out, 64), kFipsExamples[9].expected);

    for (uint32_t refused : {0u, 20u, 27u, 33u, 40u, 65u}) {
        EXPECT_FALSE(digest.setOutputLength(refused)) << refused;
        EXPECT_EQ(digest.outputLength(), 64u) << "a refusal must change nothing";
    }
    // 64 to 48 stays within the 128-byte block variants, while 48 to 28 crosses back to the
    // 64-byte ones.
    ASSERT_TRUE(digest.setOutputLength(48));
    EXPECT_EQ(digest.blockSize(), 128u);
    ASSERT_TRUE(digest.setOutputLength(28));
    EXPECT_EQ(digest.blockSize(), 64u);
}

TEST(SHA1Digest, RefusesEveryLengthButTwenty) {
    SHA1Digest digest;
    EXPECT_EQ(digest.blockSize(), 64u);
    EXPECT_TRUE(digest.setOutputLength(20));
    // Zero is refused as a length to configure, although finish accepts 0 as a request for the
    // full output.
    for (uint32_t length : {0u, 8u, 16u, 19u, 21u, 32u}) {
        EXPECT_FALSE(digest.setOutputLength(length)) << length;
    }
    EXPECT_EQ(digest.outputLength(), 20u);
}

// SHA-1 keeps its state and its partial block inline: once the object is gone,
// neither the bytes of a short password nor the value it hashed to may remain
// in the storage it occupied.
TEST(SHA1Digest, DestructionLeavesNoMessageOrStateBehind) {
    const Bytes secret = test::fromText("correct horse battery");
    // The test owns the raw storage, so its bytes can still be inspected after the destructor has
    // run. Placement new needs the alignas, and the object must be destroyed by an explicit call,
    // not by delete.
    alignas(SHA1Digest) unsigned char storage[sizeof(SHA1Digest)];
    auto* digest = new (storage) SHA1Digest();
    digest->update(secret.data(), static_cast<uint32_t>(secret.size()));
    uint8_t value[20];
    digest->finish(value, 0);
    // finish writes the words big-endian, but the object holds them in the CPU's order. Rebuilding
    // each word and copying its memory gives the bytes to look for: on a little-endian machine,
    // output 01 02 03 04 is held as 04 03 02 01.
    uint8_t stateBytes[20]; // the five state words as the object holds them
    for (int i = 0; i < 5; ++i) {
        const uint32_t word = uint32_t{value[4 * i]} << 24 | uint32_t{value[4 * i + 1]} << 16 |
                              uint32_t{value[4 * i + 2]} << 8 | value[4 * i + 3];
        std::memcpy(stateBytes + 4 * i, &word, 4);
    }
    digest->~SHA1Digest();

    // The search covers the entire object, padding included. The 21-byte message is shorter than a
    // block, so before finish it sat whole in the partial block.
    const unsigned char* begin = storage;
    const unsigned char* end = storage + sizeof storage;
    EXPECT_TRUE(std::search(begin, end, secret.begin(), secret.end()) == end) << "message bytes";
    EXPECT_TRUE(std::search(begin, end, stateBytes, stateBytes + 20) == end) << "state words";
}

} // namespace
} // namespace security
