// The registry and the Digest front object: native and widened output.
#include "security/digest/digest.h"
#include "security/digest/digest_implementation.h"
#include "security/digest/digest_variant.h"
#include "security/digest/sha1_digest.h"
#include "tests/security/digest/test_support.h"
#include "tests/security/digest/variant_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace security {
namespace {

using test::Bytes;
using test::toHex;

TEST(DigestRegistry, KnowsExactlyFourIds) {
    struct Entry {
        uint32_t id;
        uint32_t outputLength;
        uint32_t blockSize;
    };
    // The block size of id 7 is the Keccak rate: a 200-byte state less twice the 32-byte output
    // leaves 136.
    for (const Entry& e :
         {Entry{2, 20, 64}, Entry{3, 32, 64}, Entry{4, 64, 128}, Entry{7, 32, 136}}) {
        auto imp = createDigestImp(e.id);
        // An assertion that stops the test, because the lines below dereference the pointer.
        ASSERT_NE(imp, nullptr) << e.id;
        EXPECT_EQ(imp->outputLength(), e.outputLength) << e.id;
        EXPECT_EQ(imp->blockSize(), e.blockSize) << e.id;
        EXPECT_EQ(imp->algorithmId(), e.id);
    }
    // Covers the gaps around the known ids, and 0x80000003, which is id 3 with the top bit set: a
    // lookup that dropped high bits would wrongly accept it.
    for (uint32_t unknown : {0u, 1u, 5u, 6u, 8u, 255u, 0x80000003u}) {
        EXPECT_EQ(createDigestImp(unknown), nullptr) << unknown;
    }
}

// Feeds each piece as its own update call, which matters for widened digests. An outLength of 0
// asks for the configured length; any other value must stay within both that length and the
// 512-byte buffer, or the hex would include bytes finish never wrote. The object can be used again
// afterwards because finish resets it.
std::string digestHex(Digest& digest, const std::vector<Bytes>& pieces, uint32_t outLength = 0) {
    for (const Bytes& piece : pieces) {
        digest.update(piece.data(), static_cast<uint32_t>(piece.size()));
    }
    uint8_t out[512];
    digest.finish(out, outLength);
    return toHex(out, outLength == 0 ? digest.outputLength() : outLength);
}

TEST(Digest, NativeMode) {
    Digest sha256(3);
    ASSERT_TRUE(sha256.hasImplementation());
    EXPECT_EQ(sha256.outputLength(), 32u);
    EXPECT_EQ(digestHex(sha256, {test::fromText("abc")}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // finish reset it: the same input gives the same value again
    EXPECT_EQ(digestHex(sha256, {test::fromText("a"), test::fromText("bc")}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // No pieces means finish runs without any update. The expected value is Keccak-256 of the
    // empty message; SHA3-256 pads differently and would give another.
    Digest keccak(7);
    EXPECT_EQ(digestHex(keccak, {}),
              "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");

    // Length 64 on id 3 selects SHA-512 itself, not two widened SHA-256 instances. The 16 hex
    // digits compared are the first 8 bytes.
    Digest becomesSha512(3);
    ASSERT_TRUE(becomesSha512.setOutputLength(64));
    EXPECT_EQ(digestHex(becomesSha512, {test::fromText("abc")}).substr(0, 16), "ddaf35a193617aba");

    Digest tag(4); // integrity tags: the first 8 bytes of SHA-512
    EXPECT_EQ(digestHex(tag, {test::fromText("abc")}, 8), "ddaf35a193617aba");
}

TEST(Digest, UnknownIdHasNoImplementation) {
    Digest none(1);
    EXPECT_FALSE(none.hasImplementation());
    EXPECT_FALSE(none.setOutputLength(20));
    EXPECT_EQ(none.outputLength(), 0u);
    // The buffer is both the input of update and the target of finish, so its unchanged first byte
    // shows that finish wrote nothing there.
    uint8_t out[4] = {0xee, 0xee, 0xee, 0xee};
    none.update(out, 4); // a caller that forgot the check must not crash
    none.finish(out, 4);
    none.reset();
    EXPECT_EQ(out[0], 0xee);
}

// data/widened_vectors.txt, from data/reference_widened.py over hashlib:
// SHA-1 at 8, 16, 24, 32 bytes, SHA-256 at 40, 100, 250, single and split updates.
TEST(Digest, WidenedOutputMatchesTheReference) {
    const auto rows = test::readVectorFile(DIGEST_TEST_DATA_DIR "/widened_vectors.txt");
    // The reader returns no rows when the file cannot be opened, and the loop below would then
    // pass without checking anything.
    ASSERT_GE(rows.size(), 10u) << "data file missing";
    for (const auto& row : rows) {
        const uint32_t id = std::stoul(row[0]);
        const uint32_t length = std::stoul(row[1]);
        std::vector<Bytes> pieces;
        // The fields are id, output length, message pieces in hex and expected hex. Empty pieces
        // survive the split and become empty updates.
        for (const std::string& hex : test::splitBars(row[2])) {
            pieces.push_back(test::fromHex(hex));
        }
        Digest digest(id);
        ASSERT_TRUE(digest.setOutputLength(length)) << id << "/" << length;
        EXPECT_EQ(digest.outputLength(), length);
        EXPECT_EQ(digestHex(digest, pieces), row[3]) << id << "/" << length << " " << row[2];
        EXPECT_EQ(digestHex(digest, pieces), row[3]) << "finish must leave it reset";
    }
}

TEST(Digest, WidenedSha1AtEightAndSixteenBytes) {
    const Bytes message = test::fromText("The quick brown fox");
    SHA1Digest plain;
    plain.update(message.data(), static_cast<uint32_t>(message.size()));
    uint8_t sha1[20];
    plain.finish(sha1, 0);

    Digest eight(2);
    ASSERT_TRUE(eight.setOutputLength(8));
    EXPECT_EQ(digestHex(eight, {message}), toHex(sha1, 8));

    uint8_t folded[16];
    // Folds 20 bytes into 16 by XORing the last four bytes over the first sixteen in turn: byte 5
    // becomes sha1[5] ^ sha1[17].
    for (int i = 0; i < 16; ++i) {
        folded[i] = sha1[i] ^ sha1[16 + i % 4];
    }
    Digest sixteen(2);
    ASSERT_TRUE(sixteen.setOutputLength(16));
    EXPECT_EQ(digestHex(sixteen, {message}), toHex(folded, 16));
}

TEST(Digest, SplitUpdatesMatterOnlyWithTwoOrMoreInstances) {
    const Bytes ab = test::fromText("ab"), cd = test::fromText("cd"), abcd = test::fromText("abcd");
    const Bytes empty;
    // 24 bytes exceed SHA-1's 20, so two instances run, and where the input is split then changes
    // the result. The 8-byte digest below needs only one and depends on the joined bytes alone.
    Digest two(2);
    ASSERT_TRUE(two.setOutputLength(24));
    const std::string whole = digestHex(two, {abcd});
    EXPECT_NE(digestHex(two, {ab, cd}), whole);
    EXPECT_EQ(digestHex(two, {empty, abcd, empty}), whole) << "empty updates change nothing";

    Digest one(2);
    ASSERT_TRUE(one.setOutputLength(8));
    EXPECT_EQ(digestHex(one, {ab, cd}), digestHex(one, {abcd}));
}

TEST(Digest, WideningLimits) {
    Digest sha256(3);
    EXPECT_FALSE(sha256.setOutputLength(300)) << "ten instances";
    EXPECT_EQ(sha256.outputLength(), 32u) << "a refusal leaves it native";
    EXPECT_EQ(digestHex(sha256, {test::fromText("abc")}).substr(0, 8), "ba7816bf");
    // 256 / 32 is exactly 8 instances, while 300 bytes would need 9.4, rounded up to 10.
    ASSERT_TRUE(sha256.setOutputLength(256)) << "eight instances exactly";
    EXPECT_EQ(sha256.outputLength(), 256u);

    Digest zero(2);
    // Zero is accepted and means the native length.
    EXPECT_TRUE(zero.setOutputLength(0));
    EXPECT_EQ(zero.outputLength(), 20u);
}

// Not a path the system takes, but a second length must leave a working
// object: going native again drops the extra instances.
TEST(Digest, WidenedThenNativeAgain) {
    Digest digest(3);
    ASSERT_TRUE(digest.setOutputLength(40));
    // 40 bytes first set up two SHA-256 instances; 64 then has to replace them with a single
    // SHA-512. The input below is split on purpose: leftover instances would make the split show,
    // and the result would no longer be plain SHA-512 of "abc".
    ASSERT_TRUE(digest.setOutputLength(64));
    EXPECT_EQ(digest.outputLength(), 64u);
    EXPECT_EQ(digestHex(digest, {test::fromText("ab"), test::fromText("c")}).substr(0, 16),
              "ddaf35a193617aba");
}

TEST(Digest, FinishWritesNoMoreThanAsked) {
    Digest widened(2);
    ASSERT_TRUE(widened.setOutputLength(32));
    // Two SHA-1 instances produce 40 raw bytes for a 32-byte result, so even a finish that wrote
    // them all would stay inside this array. Byte 32 is the first that must keep its fill.
    uint8_t out[40];
    std::fill(std::begin(out), std::end(out), 0xee);
    widened.finish(out, 0);
    EXPECT_EQ(out[32], 0xee);
    std::fill(std::begin(out), std::end(out), 0xee);
    widened.finish(out, 40); // more than configured: cut to 32
    EXPECT_EQ(out[32], 0xee);
}

// The report names one variant per algorithm, and a forced variant really
// runs wherever the algorithm has a build for it (the CTest runs per variant
// rely on that): SHA-1 has no BMI2 build, SHA-512 none beyond AVX2, Keccak
// none beyond BMI2, and on arm64 only SHA-1 and SHA-256 have one.
TEST(DigestImplementation, ForcedVariantRunsWhereEachAlgorithmHasIt) {
    const std::string name = digestImplementationName();
    const char* forced = std::getenv("TESMERA_DIGEST_VARIANT");
    if (forced == nullptr) {
        GTEST_SKIP() << "no variant forced; this run uses " << name;
    }
    struct Expected {
        const char* forced;
        const char* name;
    };
    // Where an algorithm lacks the forced build it falls back: forcing shani leaves SHA-512 on
    // avx2 and Keccak on bmi2. No CPU check is needed here, because the test environment skips the
    // whole run when the CPU cannot execute the forced build.
    constexpr Expected kTable[] = {
        {"portable", "sha1:portable sha256:portable sha512:portable keccak:portable"},
        {"bmi2", "sha1:portable sha256:bmi2 sha512:bmi2 keccak:bmi2"},
        {"avx2", "sha1:avx2 sha256:avx2 sha512:avx2 keccak:bmi2"},
        {"shani", "sha1:shani sha256:shani sha512:avx2 keccak:bmi2"},
        {"armce", "sha1:armce sha256:armce sha512:portable keccak:portable"},
    };
    for (const Expected& row : kTable) {
        if (std::string(forced) == row.forced) {
            EXPECT_EQ(name, row.name);
            return;
        }
    }
    // Reached only when no row matched, so a misspelled variant name fails instead of passing
    // unnoticed.
    ADD_FAILURE() << "unknown TESMERA_DIGEST_VARIANT " << forced;
}

// Unforced, each algorithm runs the most capable build the CPU offers.
TEST(DigestImplementation, DefaultIsTheMostCapableOffered) {
    if (std::getenv("TESMERA_DIGEST_VARIANT") != nullptr) {
        GTEST_SKIP() << "a variant is forced";
    }
    using detail::DigestVariant;
    const std::string name = digestImplementationName();
#if TESMERA_DIGEST_X86
    // Checked apart from AVX2 because the two features decide different halves of the name: SHA-NI
    // the SHA-1 and SHA-256 entries, AVX2 the SHA-512 and Keccak ones.
    if (detail::digestVariantSupported(DigestVariant::kShaNi)) {
        EXPECT_NE(name.find("sha1:shani sha256:shani"), std::string::npos) << name;
    }
    if (detail::digestVariantSupported(DigestVariant::kAvx2)) {
        EXPECT_NE(name.find("sha512:avx2 keccak:bmi2"), std::string::npos) << name;
    }
#else
    // The whole name can be compared here, since outside x86 there are just two outcomes; the
    // return keeps the portable expectation from applying to a CPU with the extensions.
    if (detail::digestVariantSupported(DigestVariant::kArmCe)) {
        EXPECT_EQ(name, "sha1:armce sha256:armce sha512:portable keccak:portable");
        return;
    }
    EXPECT_EQ(name, "sha1:portable sha256:portable sha512:portable keccak:portable");
#endif
}

} // namespace
} // namespace security
