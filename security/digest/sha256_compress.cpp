// The SHA-256 compression function (FIPS 180-4, section 6.2.2), fully
// unrolled with a 16-word rolling message schedule.
#include "security/digest/sha2_digest.h"

#include "security/common/byte_order.h"

#include <bit>

namespace security::detail {

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline uint32_t rotr(uint32_t x, int n) { return std::rotr(x, n); }
inline uint32_t bigSigma0(uint32_t x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
inline uint32_t bigSigma1(uint32_t x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
inline uint32_t smallSigma0(uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
inline uint32_t smallSigma1(uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }
inline uint32_t choose(uint32_t e, uint32_t f, uint32_t g) { return g ^ (e & (f ^ g)); }
inline uint32_t majority(uint32_t a, uint32_t b, uint32_t c) { return (a & b) | (c & (a | b)); }

} // namespace

// One round; the caller rotates the roles of the eight working variables.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, i, wi)                                           \
    do {                                                                                      \
        const uint32_t t1 = h + bigSigma1(e) + choose(e, f, g) + kRoundConstants[i] + (wi);   \
        d += t1;                                                                              \
        h = t1 + bigSigma0(a) + majority(a, b, c);                                            \
    } while (0)

#define SHA256_EXPAND(i)                                                                      \
    (w[(i) & 15] += smallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] +                    \
                    smallSigma0(w[((i) + 1) & 15]))

#define SHA256_EIGHT(i, W)                                                                    \
    SHA256_ROUND(a, b, c, d, e, f, g, h, (i) + 0, W((i) + 0));                                \
    SHA256_ROUND(h, a, b, c, d, e, f, g, (i) + 1, W((i) + 1));                                \
    SHA256_ROUND(g, h, a, b, c, d, e, f, (i) + 2, W((i) + 2));                                \
    SHA256_ROUND(f, g, h, a, b, c, d, e, (i) + 3, W((i) + 3));                                \
    SHA256_ROUND(e, f, g, h, a, b, c, d, (i) + 4, W((i) + 4));                                \
    SHA256_ROUND(d, e, f, g, h, a, b, c, (i) + 5, W((i) + 5));                                \
    SHA256_ROUND(c, d, e, f, g, h, a, b, (i) + 6, W((i) + 6));                                \
    SHA256_ROUND(b, c, d, e, f, g, h, a, (i) + 7, W((i) + 7))

#define SHA256_LOADED(i) w[(i)]

void sha256Compress(uint32_t state[8], const uint8_t* blocks, size_t blockCount) {
    uint32_t w[16];
    for (; blockCount != 0; --blockCount, blocks += 64) {
        for (int i = 0; i < 16; ++i) {
            w[i] = loadBigEndian32(blocks + 4 * i); // message words are big-endian
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        SHA256_EIGHT(0, SHA256_LOADED);
        SHA256_EIGHT(8, SHA256_LOADED);
        SHA256_EIGHT(16, SHA256_EXPAND);
        SHA256_EIGHT(24, SHA256_EXPAND);
        SHA256_EIGHT(32, SHA256_EXPAND);
        SHA256_EIGHT(40, SHA256_EXPAND);
        SHA256_EIGHT(48, SHA256_EXPAND);
        SHA256_EIGHT(56, SHA256_EXPAND);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

} // namespace security::detail
