// SimpleKdf: trailers after every input and widened SHA-1 output.
#include "security/kdf/simple_kdf.h"
#include "tests/security/digest/test_support.h"

#include <gtest/gtest.h>

namespace security {
namespace {

using test::Bytes;
using test::toHex;

TEST(SimpleKdf, Trailers) {
    struct Case {
        uint32_t length;
        const char* trailer;
    };
    for (const Case& c : {Case{5, "fffaffff"}, Case{0, "ffffffff"}, Case{300, "fed3ffff"},
                          Case{65536 + 5, "fffaffff"}}) {
        uint8_t trailer[4];
        SimpleKdf::makeTrailer(trailer, c.length);
        EXPECT_EQ(toHex(trailer, 4), c.trailer) << c.length;
    }
}

Bytes field(const std::string& hex) {
    return hex == "-" ? Bytes{} : test::fromHex(hex);
}

// data/kdf_vectors.txt, "simple" rows: SHA-1 over user, trailer, password,
// trailer, widened to 8, 16, 24 and 32 bytes (20 is plain SHA-1), from
// data/reference_kdf.py over hashlib.
TEST(SimpleKdf, MatchesTheReference) {
    size_t checked = 0;
    for (const auto& row : test::readVectorFile(KDF_TEST_DATA_DIR "/kdf_vectors.txt")) {
        if (row[0] != "simple") {
            continue;
        }
        const Bytes user = field(row[1]), password = field(row[2]);
        const uint32_t length = std::stoul(row[3]);
        SimpleKdf kdf(2, length);
        ASSERT_TRUE(kdf.valid()) << length;
        Bytes key(length + 8, 0xee);
        for (int round = 0; round < 2; ++round) { // derive leaves it reset
            kdf.update(user.data(), static_cast<uint32_t>(user.size()));
            kdf.update(password.data(), static_cast<uint32_t>(password.size()));
            kdf.derive(key.data(), length);
            EXPECT_EQ(toHex(key.data(), length), row[4]) << "length " << length;
            EXPECT_EQ(key[length], 0xee) << "bytes after the key are untouched";
        }
        ++checked;
    }
    EXPECT_EQ(checked, 7u) << "data file missing or truncated";
}

TEST(SimpleKdf, CreationFailures) {
    EXPECT_FALSE(SimpleKdf(1, 20).valid());
    EXPECT_FALSE(SimpleKdf(0, 16).valid());
    EXPECT_FALSE(SimpleKdf(2, 180).valid()) << "nine SHA-1 instances";
    EXPECT_TRUE(SimpleKdf(2, 160).valid());
    EXPECT_TRUE(SimpleKdf(7, 32).valid());
}

// A caller buffer shorter than the configured length receives only its own
// length, never more.
TEST(SimpleKdf, ShortBufferIsNotOverrun) {
    SimpleKdf full(2, 32), cut(2, 32);
    Bytes expected(32), got(24 + 8, 0xee);
    full.derive(expected.data(), 32);
    cut.derive(got.data(), 24);
    EXPECT_EQ(toHex(got.data(), 24), toHex(expected.data(), 24));
    EXPECT_EQ(got[24], 0xee);
}

} // namespace
} // namespace security
