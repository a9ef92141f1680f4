// The expiry test against a clock past January 2038: the stored signed 32-bit
// time is compared with a 64-bit now, and the stored "never" stays never.
#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <ctime>

namespace codec::test {
namespace {

// injectedClock has the signature of time() and no room for a context argument, so the test passes
// the wanted time through this variable. It must be set before each decode call.
int64_t injectedNow = 0;

std::time_t injectedClock(std::time_t* out) {
    const std::time_t now = static_cast<std::time_t>(injectedNow);
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

struct ExpiryCase {
    const char* label;
    int64_t now;
    int32_t expiry;
    int result;
};

constexpr int64_t kLastSigned32 = 0x7FFFFFFF; // 2038-01-19T03:14:07Z
constexpr int64_t kIn2039 = 2200000000;       // 2039-09-18
constexpr int32_t kIn2030 = 1893456000;       // 2030-01-01T00:00:00Z

// An entry has expired only when its time lies strictly before now, and 0 and 0x7FFFFFFF both mean
// no expiry. The 2039 rows would catch a now cut to 32 bits: 2200000000 would wrap to -2094967296,
// fall before 1893456000 and pass as unexpired. The last row does the same with 1 << 40, whose low
// 32 bits are all zero.
const ExpiryCase kCases[] = {
    {"expired_2030_seen_in_2039", kIn2039, kIn2030, kErrorExpired},
    {"latest_expressible_seen_in_2039", kIn2039, 0x7FFFFFFE, kErrorExpired},
    {"zero_never_expires_in_2039", kIn2039, 0, kDecodeOk},
    {"stored_never_stays_never_in_2039", kIn2039, 0x7FFFFFFF, kDecodeOk},
    {"first_second_past_2038", kLastSigned32 + 1, 0x7FFFFFFE, kErrorExpired},
    {"last_signed_second_itself", kLastSigned32, 0x7FFFFFFE, kErrorExpired},
    {"equal_to_now_is_not_expired", kLastSigned32 - 1, 0x7FFFFFFE, kDecodeOk},
    {"far_future_clock_near_64_bit_range", int64_t{1} << 40, kIn2030, kErrorExpired},
};

TEST(ExpiryAfter2038, StoredTimeAgainstA64BitNow) {
    for (const ExpiryCase& c : kCases) {
        SCOPED_TRACE(c.label);
        TestEntry entry{"a.txt", stringBytes("x")};
        entry.expiry = c.expiry;
        const Bytes document = encodeDocument(EncoderSettings{}, {entry});
        SliceReader reader(document);
        RecordingDecodeWriter writer;
        DocumentDecoder decoder(&reader, &writer);
        injectedNow = c.now;
        decoder.clock = &injectedClock;
        EXPECT_EQ(decode(decoder, "user", "secret", false), c.result);
    }
}

} // namespace
} // namespace codec::test
