/*
 * Runs a table of buffer pairs, equal or differing in one byte, through the comparison in both
 * argument orders and checks the verdict, while the byte just past the compared length differs in
 * each pair.
 */
#include "security/common/constant_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct CompareCase {
    const char* label;
    size_t length;
    int flipIndex; // -1: the buffers stay equal
    uint8_t flipMask;
    bool equal;
};

const CompareCase kCases[] = {
    {"empty", 0, -1, 0, true},
    {"one equal byte", 1, -1, 0, true},
    {"one byte differs", 1, 0, 0x01, false},
    {"block equal", 16, -1, 0, true},
    {"first byte differs", 16, 0, 0x80, false},
    {"last byte differs", 16, 15, 0x01, false},
    {"middle byte differs", 64, 31, 0xFF, false},
    {"last byte of a digest differs", 64, 63, 0x40, false},
};

TEST(ConstantTimeEqual, ComparesEveryByte) {
    for (const CompareCase& c : kCases) {
        SCOPED_TRACE(c.label);
        // The extra element holds the byte past the end, and it keeps data() pointing at real
        // storage when the length is 0.
        std::vector<uint8_t> a(c.length + 1), b(c.length + 1);
        for (size_t i = 0; i < c.length; ++i) {
            a[i] = b[i] = static_cast<uint8_t>(i * 37 + 11);
        }
        // A differing byte just past the length must not count.
        b[c.length] = static_cast<uint8_t>(a[c.length] ^ 0xFF);
        if (c.flipIndex >= 0) {
            b[c.flipIndex] ^= c.flipMask;
        }
        EXPECT_EQ(security::constantTimeEqual(a.data(), b.data(), c.length), c.equal);
        EXPECT_EQ(security::constantTimeEqual(b.data(), a.data(), c.length), c.equal);
    }
}

} // namespace
