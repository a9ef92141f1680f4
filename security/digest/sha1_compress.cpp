// The SHA-1 compression function (FIPS 180-4, section 6.1.2), fully unrolled
// with a 16-word rolling message schedule.
#include "security/digest/sha1_digest.h"

#include "security/common/byte_order.h"

#include <bit>

namespace security::detail {

namespace {

inline uint32_t rotl(uint32_t x, int n) { return std::rotl(x, n); }

inline uint32_t choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

} // namespace

// W(i) for i >= 16, kept in a 16-word ring.
#define SHA1_SCHEDULE(i)                                                                      \
    (w[(i) & 15] = rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], \
                        1))

#define SHA1_STEP(a, b, c, d, e, f, k, wi)                                                    \
    do {                                                                                      \
        e += rotl(a, 5) + f(b, c, d) + (k) + (wi);                                            \
        b = rotl(b, 30);                                                                      \
    } while (0)

#define SHA1_FIVE(i, f, k, W)                                                                 \
    SHA1_STEP(a, b, c, d, e, f, k, W((i) + 0));                                               \
    SHA1_STEP(e, a, b, c, d, f, k, W((i) + 1));                                               \
    SHA1_STEP(d, e, a, b, c, f, k, W((i) + 2));                                               \
    SHA1_STEP(c, d, e, a, b, f, k, W((i) + 3));                                               \
    SHA1_STEP(b, c, d, e, a, f, k, W((i) + 4))

#define SHA1_LOADED(i) w[(i)]

void sha1Compress(uint32_t state[5], const uint8_t* blocks, size_t blockCount) {
    constexpr uint32_t k0 = 0x5a827999, k1 = 0x6ed9eba1, k2 = 0x8f1bbcdc, k3 = 0xca62c1d6;
    uint32_t w[16];
    for (; blockCount != 0; --blockCount, blocks += 64) {
        for (int i = 0; i < 16; ++i) {
            w[i] = loadBigEndian32(blocks + 4 * i); // message words are big-endian
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        SHA1_FIVE(0, choose, k0, SHA1_LOADED);
        SHA1_FIVE(5, choose, k0, SHA1_LOADED);
        SHA1_FIVE(10, choose, k0, SHA1_LOADED);
        SHA1_STEP(a, b, c, d, e, choose, k0, w[15]);
        SHA1_STEP(e, a, b, c, d, choose, k0, SHA1_SCHEDULE(16));
        SHA1_STEP(d, e, a, b, c, choose, k0, SHA1_SCHEDULE(17));
        SHA1_STEP(c, d, e, a, b, choose, k0, SHA1_SCHEDULE(18));
        SHA1_STEP(b, c, d, e, a, choose, k0, SHA1_SCHEDULE(19));
        SHA1_FIVE(20, parity, k1, SHA1_SCHEDULE);
        SHA1_FIVE(25, parity, k1, SHA1_SCHEDULE);
        SHA1_FIVE(30, parity, k1, SHA1_SCHEDULE);
        SHA1_FIVE(35, parity, k1, SHA1_SCHEDULE);
        SHA1_FIVE(40, majority, k2, SHA1_SCHEDULE);
        SHA1_FIVE(45, majority, k2, SHA1_SCHEDULE);
        SHA1_FIVE(50, majority, k2, SHA1_SCHEDULE);
        SHA1_FIVE(55, majority, k2, SHA1_SCHEDULE);
        SHA1_FIVE(60, parity, k3, SHA1_SCHEDULE);
        SHA1_FIVE(65, parity, k3, SHA1_SCHEDULE);
        SHA1_FIVE(70, parity, k3, SHA1_SCHEDULE);
        SHA1_FIVE(75, parity, k3, SHA1_SCHEDULE);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

} // namespace security::detail
