// Every build of the SHA-1 and SHA-256 compressions this CPU can run, against
// the portable code, in one process: many blocks per call (the chaining value
// carried in registers between blocks) and PBKDF2's iteration loop.
#include "security/digest/compression_variants.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace security::detail {
namespace {

// The builds beside the portable one; SHA-1 has no BMI2 build.
const std::vector<DigestVariant> kSha256Variants = {DigestVariant::kBmi2, DigestVariant::kAvx2,
                                                    DigestVariant::kShaNi, DigestVariant::kArmCe};
const std::vector<DigestVariant> kSha1Variants = {DigestVariant::kAvx2, DigestVariant::kShaNi,
                                                  DigestVariant::kArmCe};

// Takes the generator by reference, so each call continues the sequence and the caller's next draw
// follows on from it. Each byte uses up one whole draw and keeps its low 8 bits.
std::vector<uint8_t> randomBlocks(std::mt19937& random, size_t blocks) {
    std::vector<uint8_t> bytes(64 * blocks);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Prints the variants compared and those the CPU lacks; skips when none ran.
template <typename Check>
void forEachVariant(const char* algorithm, const std::vector<DigestVariant>& variants,
                    Check check) {
    std::string ran, skipped;
    for (const DigestVariant variant : variants) {
        // The check must not run for a build the CPU lacks, since its instructions could not
        // execute; such a build is only listed as skipped.
        const bool offered = digestVariantSupported(variant);
        std::string& list = offered ? ran : skipped;
        list += std::string(" ") + digestVariantName(variant);
        if (offered) {
            SCOPED_TRACE(digestVariantName(variant));
            check(variant);
        }
    }
    std::printf("%s variants run:%s; skipped for lack of the CPU feature:%s\n", algorithm,
                ran.empty() ? " none" : ran.c_str(), skipped.empty() ? " none" : skipped.c_str());
    // GTEST_SKIP returns from this helper, not from the test that called it, so a test must have
    // nothing left to do after the call.
    if (ran.empty()) {
        GTEST_SKIP() << "no variant beyond portable on this CPU";
    }
}

TEST(CompressionVariants, Sha256BlocksInOneCallMatchPortable) {
    forEachVariant("SHA-256", kSha256Variants, [](DigestVariant variant) {
        // The seed is fixed and the generator is made anew for each variant, so all of them see
        // the same data and a failure can be repeated.
        std::mt19937 random(256);
        for (size_t blocks = 1; blocks <= 20; ++blocks) {
            const std::vector<uint8_t> data = randomBlocks(random, blocks);
            uint32_t expected[8], got[8];
            // Both states start from the same random words instead of SHA-256's fixed initial
            // value, so the comparison also covers a chaining value handed over from earlier
            // blocks. The compressions update their state array in place.
            for (int i = 0; i < 8; ++i)
                expected[i] = got[i] = static_cast<uint32_t>(random());
            sha256CompressFor(DigestVariant::kPortable)(expected, data.data(), blocks);
            sha256CompressFor(variant)(got, data.data(), blocks);
            // Copied into vectors because EXPECT_EQ on two raw arrays would compare their
            // addresses.
            EXPECT_EQ(std::vector<uint32_t>(got, got + 8),
                      std::vector<uint32_t>(expected, expected + 8))
                << blocks << " blocks";
        }
    });
}

TEST(CompressionVariants, Sha256HmacChainMatchesPortable) {
    forEachVariant("SHA-256 PBKDF2 loop", kSha256Variants, [](DigestVariant variant) {
        std::mt19937 random(8018);
        // With zero iterations both sides must still agree, 1 to 3 exercise the entry and exit of
        // the loop, and 1000 lets an error carry through a long chain.
        for (const uint32_t count : {0u, 1u, 2u, 3u, 1000u}) {
            uint32_t inner[8], outer[8], u[2][8], sum[2][8];
            for (int i = 0; i < 8; ++i) {
                inner[i] = static_cast<uint32_t>(random());
                outer[i] = static_cast<uint32_t>(random());
                // Index 0 belongs to the portable run and index 1 to the variant. Each needs its
                // own copy with equal contents, because the chain works on u and sum in place.
                u[0][i] = u[1][i] = static_cast<uint32_t>(random());
                sum[0][i] = sum[1][i] = static_cast<uint32_t>(random());
            }
            sha256HmacChainFor(DigestVariant::kPortable)(inner, outer, u[0], sum[0], count);
            sha256HmacChainFor(variant)(inner, outer, u[1], sum[1], count);
            EXPECT_EQ(std::vector<uint32_t>(u[1], u[1] + 8), std::vector<uint32_t>(u[0], u[0] + 8))
                << count << " iterations";
            EXPECT_EQ(std::vector<uint32_t>(sum[1], sum[1] + 8),
                      std::vector<uint32_t>(sum[0], sum[0] + 8))
                << count << " iterations";
        }
    });
}

TEST(CompressionVariants, Sha1BlocksInOneCallMatchPortable) {
    forEachVariant("SHA-1", kSha1Variants, [](DigestVariant variant) {
        std::mt19937 random(1);
        for (size_t blocks = 1; blocks <= 20; ++blocks) {
            const std::vector<uint8_t> data = randomBlocks(random, blocks);
            // SHA-1 chains five 32-bit words, where SHA-256 has eight.
            uint32_t expected[5], got[5];
            for (int i = 0; i < 5; ++i)
                expected[i] = got[i] = static_cast<uint32_t>(random());
            sha1CompressFor(DigestVariant::kPortable)(expected, data.data(), blocks);
            sha1CompressFor(variant)(got, data.data(), blocks);
            EXPECT_EQ(std::vector<uint32_t>(got, got + 5),
                      std::vector<uint32_t>(expected, expected + 5))
                << blocks << " blocks";
        }
    });
}

} // namespace
} // namespace security::detail
