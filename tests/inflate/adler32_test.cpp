// Every Adler-32 build this CPU offers against zlib's adler32_z, and the
// dispatcher's choice. The builds the CPU lacks cannot run here; the tests
// print which ran and which were skipped.
#include "inflate/adler32.h"

#include "tests/support/test_random.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace inflating::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Adler32Variant> offeredVariants() {
    std::vector<Adler32Variant> offered;
    std::string ran;
    std::string skipped;
    for (const Adler32Variant& variant : adler32Variants()) {
        std::string& list = variant.offered ? ran : skipped;
        list += list.empty() ? variant.name : std::string(", ") + variant.name;
        if (variant.offered) {
            offered.push_back(variant);
        }
    }
    std::printf("adler32 variants run: %s; not offered by this CPU or build: %s\n", ran.c_str(),
                skipped.empty() ? "none" : skipped.c_str());
    ::testing::Test::RecordProperty("adler32_variants_run", ran);
    ::testing::Test::RecordProperty("adler32_variants_skipped", skipped);
    return offered;
}

uint32_t zlibAdler(uint32_t start, const uint8_t* data, size_t length) {
    return static_cast<uint32_t>(adler32_z(start, data, length));
}

std::string describe(const char* variant, const char* fill, uint32_t start, size_t offset,
                     size_t length) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s data, start 0x%08X, offset %zu, length %zu", variant,
                  fill, start, offset, length);
    return text;
}

// Start values near the modulus (65520 = 65521 - 1) in either half, and one
// with both halves beyond it, which zlib reduces.
constexpr uint32_t kStarts[] = {1, 0, 0xFFF0FFF0, 0xFFF00001, 0x0001FFF0, 0x7A3C1D05, 0xFFFFFFFF};

// Lengths around one 32- and 64-byte block, around the reduction span of 5552
// bytes and the whole blocks within it (5504 and 5536 bytes); the last, a few
// MiB, runs at three offsets only.
constexpr size_t kLengths[] = {
    1,   15,   31,   32,   33,   63,   64,   65,   127,           128,
    129, 5504, 5505, 5536, 5537, 5551, 5552, 5553, 5552 * 2 + 17, 3 * 1024 * 1024 + 5};
constexpr size_t kLongest = 3 * 1024 * 1024 + 5;

// The first difference from zlib over every case, or "" when there is none.
std::string firstMismatch(const Adler32Variant& variant) {
    test_support::TestRandom random(0xAD1E832);
    const Bytes noise = random.bytes(kLongest + 32);
    const Bytes saturated(kLongest + 32, 0xFF);
    const struct {
        const char* name;
        const Bytes& data;
    } fills[] = {{"random", noise}, {"all-0xFF", saturated}};
    for (const auto& fill : fills) {
        for (const uint32_t start : kStarts) {
            if (variant.update(start, nullptr, 0) != start ||
                variant.update(start, fill.data.data(), 0) != start) {
                return describe(variant.name, fill.name, start, 0, 0);
            }
            for (const size_t length : kLengths) {
                for (size_t offset = 0; offset < 32; offset += length < kLongest ? 1 : 13) {
                    const uint8_t* p = fill.data.data() + offset;
                    if (variant.update(start, p, length) != zlibAdler(start, p, length)) {
                        return describe(variant.name, fill.name, start, offset, length);
                    }
                }
            }
        }
    }
    return "";
}

TEST(Adler32, EveryOfferedVariantGivesZlibAnswers) {
    for (const Adler32Variant& variant : offeredVariants()) {
        ASSERT_NE(variant.update, nullptr) << variant.name;
        EXPECT_EQ(firstMismatch(variant), "");
    }
}

// The same buffer handed over in random pieces (empty ones among them) gives
// the answer for the whole buffer.
TEST(Adler32, SplitFeedingGivesTheWholeBufferAnswer) {
    test_support::TestRandom random(0x5EED);
    Bytes data = random.bytes(300000);
    std::memset(data.data() + 100000, 0xFF, 60000);
    const uint32_t whole = zlibAdler(1, data.data(), data.size());
    for (const Adler32Variant& variant : offeredVariants()) {
        for (int round = 0; round < 20; ++round) {
            uint32_t adler = 1;
            size_t position = 0;
            while (position < data.size()) {
                const size_t draw = size_t{random.next()} << 8 | random.next();
                const size_t most = round % 2 == 0 ? 80 : 12000;
                const size_t piece = std::min(draw % (most + 1), data.size() - position);
                adler = variant.update(adler, data.data() + position, piece);
                position += piece;
            }
            EXPECT_EQ(adler, whole) << variant.name << ", round " << round;
        }
    }
}

// The choice is one of the offered builds and agrees with zlib. Unforced it is
// the most capable offered build (every one passes here, or the test above
// fails); forced through TESMERA_ADLER_VARIANT it is the one named, when
// offered (ctest runs this test forced to each build too).
TEST(Adler32, DispatcherChoosesAnOfferedVariantWithZlibAnswers) {
    const std::vector<Adler32Variant> offered = offeredVariants();
    const std::string chosen = adler32VariantName();
    std::printf("adler32 dispatcher chose: %s\n", chosen.c_str());
    RecordProperty("adler32_chosen", chosen);
    ASSERT_FALSE(offered.empty());

    std::string expected = offered.front().name;
    if (const char* requested = std::getenv("TESMERA_ADLER_VARIANT")) {
        for (const Adler32Variant& variant : offered) {
            if (requested == std::string(variant.name)) {
                expected = requested;
            }
        }
    }
    EXPECT_EQ(chosen, expected);

    test_support::TestRandom random(0xC401CE);
    const Bytes data = random.bytes(70001);
    for (const uint32_t start : kStarts) {
        EXPECT_EQ(adler32Update(start, data.data() + 1, data.size() - 1),
                  zlibAdler(start, data.data() + 1, data.size() - 1))
            << "start 0x" << std::hex << start;
    }
    EXPECT_EQ(adler32Update(0x00420017, nullptr, 0), 0x00420017u);
}

} // namespace
} // namespace inflating::test
