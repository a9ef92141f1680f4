// The SHA-1 compression function (FIPS 180-4, section 6.1.2), fully unrolled:
// portable with a 16-word rolling message schedule, for AVX2 CPUs with the
// schedule computed in vector registers, and on the SHA extensions; chosen
// once at run time.
#include "security/digest/sha1_digest.h"

#include "security/common/byte_order.h"

#include "security/common/secure_wipe.h"
#include "security/digest/compression_variants.h"
#include "security/digest/sha_constants.h"
#if TESMERA_ARM_CRYPTO
#include "security/digest/sha_arm.h"
#endif

#include <algorithm>
#include <bit>
#if TESMERA_DIGEST_X86
#include <immintrin.h>
#endif

namespace security::detail {

namespace {

constexpr const auto& kStepConstants = kSha1StepConstants;

inline uint32_t rotl(uint32_t x, int n) {
    return std::rotl(x, n);
}

// Choose and Maj as sums of disjoint terms, so the additions of the step can
// absorb them (andn computes ~b & d in one instruction).
inline uint32_t choose(uint32_t b, uint32_t c, uint32_t d) {
    return (b & c) + (~b & d);
}
inline uint32_t parity(uint32_t b, uint32_t c, uint32_t d) {
    return b ^ c ^ d;
}
inline uint32_t majority(uint32_t b, uint32_t c, uint32_t d) {
    return (b & c) + (d & (b ^ c));
}

} // namespace

// W(i) for i >= 16, kept in a 16-word ring.
#define SHA1_SCHEDULE(i)                                                                           \
    (w[(i)&15] = rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))

#define SHA1_STEP(a, b, c, d, e, f, k, wi)                                                         \
    do {                                                                                           \
        e += rotl(a, 5) + f(b, c, d) + (k) + (wi);                                                 \
        b = rotl(b, 30);                                                                           \
    } while (0)

#define SHA1_FIVE(i, f, k, W)                                                                      \
    SHA1_STEP(a, b, c, d, e, f, k, W((i) + 0));                                                    \
    SHA1_STEP(e, a, b, c, d, f, k, W((i) + 1));                                                    \
    SHA1_STEP(d, e, a, b, c, f, k, W((i) + 2));                                                    \
    SHA1_STEP(c, d, e, a, b, f, k, W((i) + 3));                                                    \
    SHA1_STEP(b, c, d, e, a, f, k, W((i) + 4))

#define SHA1_LOADED(i) w[(i)]

namespace sha1_portable {

void compressBlocks(uint32_t state[5], const uint8_t* blocks, size_t blockCount) {
    const uint32_t k0 = kStepConstants[0], k1 = kStepConstants[1], k2 = kStepConstants[2],
                   k3 = kStepConstants[3];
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
    secureWipe(w, sizeof w);
}

} // namespace sha1_portable

#if TESMERA_DIGEST_X86
TESMERA_BEGIN_TARGET_AVX2
namespace sha1_avx2 {

// The message schedule four words at a time in SSE registers, K added, each
// group computed between the scalar steps four ahead of its use.
[[gnu::always_inline]] inline __m128i rotateLeft4(__m128i x, int n) {
    return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n));
}

// W(t) = rotl1(W(t-3) ^ W(t-8) ^ W(t-14) ^ W(t-16)). The last lane's W(t-3)
// is the group's own first word, so it is computed without it and mended:
// rotl1(v ^ r0) = rotl1(v) ^ rotl1(r0).
[[gnu::always_inline]] inline void scheduleGroup(__m128i x[4], uint32_t* wk, int group) {
    const __m128i w14 = _mm_alignr_epi8(x[1], x[0], 8); // W(t-14) .. W(t-11)
    const __m128i w3 = _mm_srli_si128(x[3], 4);         // W(t-3) .. W(t-1), 0
    __m128i t = rotateLeft4(_mm_xor_si128(_mm_xor_si128(x[0], w14), _mm_xor_si128(x[2], w3)), 1);
    t = _mm_xor_si128(t, rotateLeft4(_mm_slli_si128(t, 12), 1));
    x[0] = x[1];
    x[1] = x[2];
    x[2] = x[3];
    x[3] = t;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wk + 4 * group),
                     _mm_add_epi32(t, _mm_set1_epi32(static_cast<int>(kStepConstants[group / 5]))));
    // The steps read the words back from memory: extracting them from vector
    // registers instead costs two micro-operations each on a busy port.
    __asm__ __volatile__("" : : : "memory");
}

// rotl(a, 5) is added last: it is the only term on the path from the
// previous step.
#define SHA1_STEP_KW(a, b, c, d, e, f, kw)                                                         \
    do {                                                                                           \
        e += (kw) + f(b, c, d);                                                                    \
        e += rotl(a, 5);                                                                           \
        b = rotl(b, 30);                                                                           \
    } while (0)

void compressBlocks(uint32_t state[5], const uint8_t* blocks, size_t blockCount) {
    alignas(16) uint32_t wk[80];
    const __m128i byteSwap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    for (; blockCount != 0; --blockCount, blocks += 64) {
        __m128i x[4];
        for (int i = 0; i < 4; ++i) { // message words are big-endian
            x[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(wk + 4 * i),
                _mm_add_epi32(x[i], _mm_set1_epi32(static_cast<int>(kStepConstants[0]))));
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        SHA1_STEP_KW(a, b, c, d, e, choose, wk[0]);
        SHA1_STEP_KW(e, a, b, c, d, choose, wk[1]);
        SHA1_STEP_KW(d, e, a, b, c, choose, wk[2]);
        SHA1_STEP_KW(c, d, e, a, b, choose, wk[3]);
        scheduleGroup(x, wk, 4);
        SHA1_STEP_KW(b, c, d, e, a, choose, wk[4]);
        SHA1_STEP_KW(a, b, c, d, e, choose, wk[5]);
        SHA1_STEP_KW(e, a, b, c, d, choose, wk[6]);
        SHA1_STEP_KW(d, e, a, b, c, choose, wk[7]);
        scheduleGroup(x, wk, 5);
        SHA1_STEP_KW(c, d, e, a, b, choose, wk[8]);
        SHA1_STEP_KW(b, c, d, e, a, choose, wk[9]);
        SHA1_STEP_KW(a, b, c, d, e, choose, wk[10]);
        SHA1_STEP_KW(e, a, b, c, d, choose, wk[11]);
        scheduleGroup(x, wk, 6);
        SHA1_STEP_KW(d, e, a, b, c, choose, wk[12]);
        SHA1_STEP_KW(c, d, e, a, b, choose, wk[13]);
        SHA1_STEP_KW(b, c, d, e, a, choose, wk[14]);
        SHA1_STEP_KW(a, b, c, d, e, choose, wk[15]);
        scheduleGroup(x, wk, 7);
        SHA1_STEP_KW(e, a, b, c, d, choose, wk[16]);
        SHA1_STEP_KW(d, e, a, b, c, choose, wk[17]);
        SHA1_STEP_KW(c, d, e, a, b, choose, wk[18]);
        SHA1_STEP_KW(b, c, d, e, a, choose, wk[19]);
        scheduleGroup(x, wk, 8);
        SHA1_STEP_KW(a, b, c, d, e, parity, wk[20]);
        SHA1_STEP_KW(e, a, b, c, d, parity, wk[21]);
        SHA1_STEP_KW(d, e, a, b, c, parity, wk[22]);
        SHA1_STEP_KW(c, d, e, a, b, parity, wk[23]);
        scheduleGroup(x, wk, 9);
        SHA1_STEP_KW(b, c, d, e, a, parity, wk[24]);
        SHA1_STEP_KW(a, b, c, d, e, parity, wk[25]);
        SHA1_STEP_KW(e, a, b, c, d, parity, wk[26]);
        SHA1_STEP_KW(d, e, a, b, c, parity, wk[27]);
        scheduleGroup(x, wk, 10);
        SHA1_STEP_KW(c, d, e, a, b, parity, wk[28]);
        SHA1_STEP_KW(b, c, d, e, a, parity, wk[29]);
        SHA1_STEP_KW(a, b, c, d, e, parity, wk[30]);
        SHA1_STEP_KW(e, a, b, c, d, parity, wk[31]);
        scheduleGroup(x, wk, 11);
        SHA1_STEP_KW(d, e, a, b, c, parity, wk[32]);
        SHA1_STEP_KW(c, d, e, a, b, parity, wk[33]);
        SHA1_STEP_KW(b, c, d, e, a, parity, wk[34]);
        SHA1_STEP_KW(a, b, c, d, e, parity, wk[35]);
        scheduleGroup(x, wk, 12);
        SHA1_STEP_KW(e, a, b, c, d, parity, wk[36]);
        SHA1_STEP_KW(d, e, a, b, c, parity, wk[37]);
        SHA1_STEP_KW(c, d, e, a, b, parity, wk[38]);
        SHA1_STEP_KW(b, c, d, e, a, parity, wk[39]);
        scheduleGroup(x, wk, 13);
        SHA1_STEP_KW(a, b, c, d, e, majority, wk[40]);
        SHA1_STEP_KW(e, a, b, c, d, majority, wk[41]);
        SHA1_STEP_KW(d, e, a, b, c, majority, wk[42]);
        SHA1_STEP_KW(c, d, e, a, b, majority, wk[43]);
        scheduleGroup(x, wk, 14);
        SHA1_STEP_KW(b, c, d, e, a, majority, wk[44]);
        SHA1_STEP_KW(a, b, c, d, e, majority, wk[45]);
        SHA1_STEP_KW(e, a, b, c, d, majority, wk[46]);
        SHA1_STEP_KW(d, e, a, b, c, majority, wk[47]);
        scheduleGroup(x, wk, 15);
        SHA1_STEP_KW(c, d, e, a, b, majority, wk[48]);
        SHA1_STEP_KW(b, c, d, e, a, majority, wk[49]);
        SHA1_STEP_KW(a, b, c, d, e, majority, wk[50]);
        SHA1_STEP_KW(e, a, b, c, d, majority, wk[51]);
        scheduleGroup(x, wk, 16);
        SHA1_STEP_KW(d, e, a, b, c, majority, wk[52]);
        SHA1_STEP_KW(c, d, e, a, b, majority, wk[53]);
        SHA1_STEP_KW(b, c, d, e, a, majority, wk[54]);
        SHA1_STEP_KW(a, b, c, d, e, majority, wk[55]);
        scheduleGroup(x, wk, 17);
        SHA1_STEP_KW(e, a, b, c, d, majority, wk[56]);
        SHA1_STEP_KW(d, e, a, b, c, majority, wk[57]);
        SHA1_STEP_KW(c, d, e, a, b, majority, wk[58]);
        SHA1_STEP_KW(b, c, d, e, a, majority, wk[59]);
        scheduleGroup(x, wk, 18);
        SHA1_STEP_KW(a, b, c, d, e, parity, wk[60]);
        SHA1_STEP_KW(e, a, b, c, d, parity, wk[61]);
        SHA1_STEP_KW(d, e, a, b, c, parity, wk[62]);
        SHA1_STEP_KW(c, d, e, a, b, parity, wk[63]);
        scheduleGroup(x, wk, 19);
        SHA1_STEP_KW(b, c, d, e, a, parity, wk[64]);
        SHA1_STEP_KW(a, b, c, d, e, parity, wk[65]);
        SHA1_STEP_KW(e, a, b, c, d, parity, wk[66]);
        SHA1_STEP_KW(d, e, a, b, c, parity, wk[67]);
        SHA1_STEP_KW(c, d, e, a, b, parity, wk[68]);
        SHA1_STEP_KW(b, c, d, e, a, parity, wk[69]);
        SHA1_STEP_KW(a, b, c, d, e, parity, wk[70]);
        SHA1_STEP_KW(e, a, b, c, d, parity, wk[71]);
        SHA1_STEP_KW(d, e, a, b, c, parity, wk[72]);
        SHA1_STEP_KW(c, d, e, a, b, parity, wk[73]);
        SHA1_STEP_KW(b, c, d, e, a, parity, wk[74]);
        SHA1_STEP_KW(a, b, c, d, e, parity, wk[75]);
        SHA1_STEP_KW(e, a, b, c, d, parity, wk[76]);
        SHA1_STEP_KW(d, e, a, b, c, parity, wk[77]);
        SHA1_STEP_KW(c, d, e, a, b, parity, wk[78]);
        SHA1_STEP_KW(b, c, d, e, a, parity, wk[79]);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
    secureWipe(wk, sizeof wk);
}

#undef SHA1_STEP_KW

} // namespace sha1_avx2
TESMERA_END_TARGET
#endif // TESMERA_DIGEST_X86

#if TESMERA_DIGEST_X86
TESMERA_BEGIN_TARGET_SHANI
namespace sha1_shani {

// The SHA extensions hold A, B, C, D in one vector (A in the high lane) and
// E apart: sha1rnds4 runs four steps, its second operand carrying the four
// message words (the first in the high lane) with E added to the first;
// sha1nexte forms that E, rotl(A, 30) of four steps earlier, and adds it.
// The immediate picks the step function and constant of steps 20i .. 20i + 19.
#define SHA1_SHANI_FOUR(group, x)                                                                  \
    do {                                                                                           \
        const __m128i before = abcd;                                                               \
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_sha1nexte_epu32(previous, x), (group) / 5);           \
        previous = before;                                                                         \
    } while (0)

// W(t) = rotl1(W(t-3) ^ W(t-8) ^ W(t-14) ^ W(t-16)), four words at a time:
// sha1msg1 XORs W(t-14) into W(t-16), sha1msg2 adds W(t-3) and rotates.
#define SHA1_SHANI_SCHEDULE(w0, w1, w2, w3)                                                        \
    w0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3)

[[gnu::always_inline]] inline __m128i loadShuffled(const uint8_t* bytes, __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), order);
}

// Groups g .. g + 3 (steps 4g .. 4g + 15), g a constant: the immediate of
// sha1rnds4 must be known even in an unoptimised build.
#define SHA1_SHANI_SIXTEEN(g)                                                                      \
    SHA1_SHANI_SCHEDULE(w0, w1, w2, w3);                                                           \
    SHA1_SHANI_FOUR((g), w0);                                                                      \
    SHA1_SHANI_SCHEDULE(w1, w2, w3, w0);                                                           \
    SHA1_SHANI_FOUR((g) + 1, w1);                                                                  \
    SHA1_SHANI_SCHEDULE(w2, w3, w0, w1);                                                           \
    SHA1_SHANI_FOUR((g) + 2, w2);                                                                  \
    SHA1_SHANI_SCHEDULE(w3, w0, w1, w2);                                                           \
    SHA1_SHANI_FOUR((g) + 3, w3)

void compressBlocks(uint32_t state[5], const uint8_t* blocks, size_t blockCount) {
    // Message words are big-endian, the first wanted in the high lane: one
    // reversal of all sixteen bytes does both.
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
    __m128i e = _mm_setr_epi32(0, 0, 0, static_cast<int>(state[4]));
    for (; blockCount != 0; --blockCount, blocks += 64) {
        const __m128i startAbcd = abcd;
        __m128i w0 = loadShuffled(blocks, reverse);
        __m128i w1 = loadShuffled(blocks + 16, reverse);
        __m128i w2 = loadShuffled(blocks + 32, reverse);
        __m128i w3 = loadShuffled(blocks + 48, reverse);
        // The first group takes E itself rather than a rotated A.
        __m128i previous = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e, w0), 0);
        SHA1_SHANI_FOUR(1, w1);
        SHA1_SHANI_FOUR(2, w2);
        SHA1_SHANI_FOUR(3, w3);
        SHA1_SHANI_SIXTEEN(4);
        SHA1_SHANI_SIXTEEN(8);
        SHA1_SHANI_SIXTEEN(12);
        SHA1_SHANI_SIXTEEN(16);
        // E after the 80 steps is rotl(A, 30) of step 76; the chaining value
        // is added to it here, to A..D below.
        e = _mm_sha1nexte_epu32(previous, e);
        abcd = _mm_add_epi32(abcd, startAbcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

#undef SHA1_SHANI_SIXTEEN
#undef SHA1_SHANI_SCHEDULE
#undef SHA1_SHANI_FOUR

} // namespace sha1_shani
TESMERA_END_TARGET
#endif // TESMERA_DIGEST_X86

namespace {

struct Sha1Kernels {
    void (*compress)(uint32_t*, const uint8_t*, size_t);
    const char* name;
};

// The known answer a variant must give on this CPU before it is chosen: the
// one-block message "abc" (FIPS 180-4 example).
bool passesKnownAnswer(const Sha1Kernels& candidate) {
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    block[63] = 24;
    uint32_t state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    candidate.compress(state, block, 1);
    const uint32_t abc[5] = {0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d};
    return std::equal(state, state + 5, abc);
}

// SHA-1 has no BMI2 build: a request for it runs the portable code.
Sha1Kernels kernelsFor(DigestVariant variant) {
#if TESMERA_DIGEST_X86
    switch (variant) {
    case DigestVariant::kShaNi:
        return {sha1_shani::compressBlocks, "shani"};
    case DigestVariant::kAvx2:
        return {sha1_avx2::compressBlocks, "avx2"};
    case DigestVariant::kBmi2:
    case DigestVariant::kPortable:
    case DigestVariant::kArmCe:
        break;
    }
#elif TESMERA_ARM_CRYPTO
    if (variant == DigestVariant::kArmCe) {
        return {sha1_arm::compressBlocks, "armce"};
    }
#else
    (void)variant;
#endif
    return {sha1_portable::compressBlocks, "portable"};
}

const Sha1Kernels& kernels() {
    static const Sha1Kernels chosen = [] {
        int level = static_cast<int>(chooseDigestVariant(kMostCapableDigestVariant));
        for (; level > 0; --level) {
            const DigestVariant variant = static_cast<DigestVariant>(level);
            if (digestVariantSupported(variant) && passesKnownAnswer(kernelsFor(variant))) {
                break;
            }
        }
        return kernelsFor(static_cast<DigestVariant>(level));
    }();
    return chosen;
}

} // namespace

void sha1Compress(uint32_t state[5], const uint8_t* blocks, size_t blockCount) {
    kernels().compress(state, blocks, blockCount);
}

const char* sha1ImplementationName() {
    return kernels().name;
}

Sha1CompressFunction sha1CompressFor(DigestVariant variant) {
    if (!digestVariantSupported(variant) || variant == DigestVariant::kBmi2) {
        return nullptr;
    }
    return kernelsFor(variant).compress;
}

} // namespace security::detail
