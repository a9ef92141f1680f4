// The SHA-256 compression function (FIPS 180-4, section 6.2.2), fully
// unrolled with a 16-word rolling message schedule, built portable, for CPUs
// with BMI2 (rorx: rotations that leave their source intact) and for AVX2
// (the schedule in vector registers); and a build on the SHA extensions. The
// choice is made once at run time.
#include "security/digest/sha2_digest.h"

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

constexpr const auto& kRoundConstants = kSha256RoundConstants;

inline uint32_t rotr(uint32_t x, int n) {
    return std::rotr(x, n);
}
inline uint32_t bigSigma0(uint32_t x) {
    return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22);
}
inline uint32_t bigSigma1(uint32_t x) {
    return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25);
}
inline uint32_t smallSigma0(uint32_t x) {
    return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3);
}
inline uint32_t smallSigma1(uint32_t x) {
    return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10);
}

} // namespace

// One round; the caller rotates the roles of the eight working variables.
// The additions are ordered for latency: everything but Sigma1(e) is summed
// while Sigma1 is computed, so a new e costs one addition after it. The two
// halves of Ch are disjoint, so they are added rather than XORed.
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and this round's a ^ b is the next
// round's b ^ c, carried in previousAB.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, kw)                                                   \
    do {                                                                                           \
        const uint32_t partial = h + (kw) + (((e) & (f)) + (~(e) & (g)));                          \
        const uint32_t sigma1 = bigSigma1(e);                                                      \
        const uint32_t ab = (a) ^ (b);                                                             \
        d = (d + partial) + sigma1;                                                                \
        h = (partial + bigSigma0(a) + ((b) ^ (ab & previousAB))) + sigma1;                         \
        previousAB = ab;                                                                           \
    } while (0)

// K(i) + W(i): from the loaded words, from the 16-word ring, or precomputed.
#define SHA256_LOADED(i) (kRoundConstants[i] + w[(i)])
#define SHA256_EXPAND(i)                                                                           \
    (kRoundConstants[i] + (w[(i)&15] += smallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] +      \
                                        smallSigma0(w[((i) + 1) & 15])))
#define SHA256_SCHEDULED(i) wk[(i)]

#define SHA256_EIGHT(i, W)                                                                         \
    SHA256_ROUND(a, b, c, d, e, f, g, h, W((i) + 0));                                              \
    SHA256_ROUND(h, a, b, c, d, e, f, g, W((i) + 1));                                              \
    SHA256_ROUND(g, h, a, b, c, d, e, f, W((i) + 2));                                              \
    SHA256_ROUND(f, g, h, a, b, c, d, e, W((i) + 3));                                              \
    SHA256_ROUND(e, f, g, h, a, b, c, d, W((i) + 4));                                              \
    SHA256_ROUND(d, e, f, g, h, a, b, c, W((i) + 5));                                              \
    SHA256_ROUND(c, d, e, f, g, h, a, b, W((i) + 6));                                              \
    SHA256_ROUND(b, c, d, e, f, g, h, a, W((i) + 7))

namespace sha256_portable {
#include "security/digest/sha256_rounds.inc"
} // namespace sha256_portable

#if TESMERA_DIGEST_X86
TESMERA_BEGIN_TARGET_BMI2
namespace sha256_bmi2 {
#include "security/digest/sha256_rounds.inc"
} // namespace sha256_bmi2
TESMERA_END_TARGET

TESMERA_BEGIN_TARGET_AVX2
#define SHA256_VECTOR_SCHEDULE
namespace sha256_avx2 {
#include "security/digest/sha256_rounds.inc"
} // namespace sha256_avx2
#undef SHA256_VECTOR_SCHEDULE
TESMERA_END_TARGET
#endif // TESMERA_DIGEST_X86

#if TESMERA_DIGEST_X86
TESMERA_BEGIN_TARGET_SHANI
namespace sha256_shani {

// The SHA extensions keep the working variables as two vectors: abef holds
// A, B, E, F and cdgh holds C, D, G, H, the first named in the high lane.
// sha256rnds2 runs two rounds on them with K + W of those rounds in the low
// two lanes of its third operand and returns the new A, B, E, F; the old
// A, B, E, F are then the new C, D, G, H.
struct State {
    __m128i abef;
    __m128i cdgh;
};

[[gnu::always_inline]] inline __m128i loadWords(const uint32_t* words) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
}

[[gnu::always_inline]] inline __m128i loadShuffled(const uint8_t* bytes, __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), order);
}

[[gnu::always_inline]] inline State loadState(const uint32_t state[8]) {
    const __m128i dcba = _mm_shuffle_epi32(loadWords(state), 0x1b);
    const __m128i hgfe = _mm_shuffle_epi32(loadWords(state + 4), 0x1b);
    return State{_mm_unpackhi_epi64(hgfe, dcba), _mm_unpacklo_epi64(hgfe, dcba)};
}

// A..D and E..H back in their natural lane order (A in lane 0), which is
// also the order of message words.
[[gnu::always_inline]] inline __m128i firstHalf(const State& s) {
    return _mm_shuffle_epi32(_mm_unpackhi_epi64(s.cdgh, s.abef), 0x1b);
}
[[gnu::always_inline]] inline __m128i secondHalf(const State& s) {
    return _mm_shuffle_epi32(_mm_unpacklo_epi64(s.cdgh, s.abef), 0x1b);
}

[[gnu::always_inline]] inline void storeState(uint32_t state[8], const State& s) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), firstHalf(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), secondHalf(s));
}

[[gnu::always_inline]] inline __m128i roundConstants(int group) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group));
}

// Four rounds from K + W of four words.
[[gnu::always_inline]] inline void fourRounds(State& s, __m128i kw) {
    s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, kw);
    s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, _mm_shuffle_epi32(kw, 0x0e));
}

// Message words 4g .. 4g + 3 from the four groups before them:
// sha256msg1 adds sigma0(W(t-15)) to W(t-16), W(t-7) is added in between,
// sha256msg2 adds sigma1(W(t-2)) word by word.
[[gnu::always_inline]] inline __m128i nextGroup(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
    const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
    return _mm_sha256msg2_epu32(partial, w3);
}

// The 64 rounds from the sixteen message words in x0..x3; the caller adds
// the chaining value. kw0 .. kw3 may carry K + W of the first groups
// precomputed.
[[gnu::always_inline]] inline void rounds(State& s, __m128i x0, __m128i x1, __m128i x2, __m128i x3,
                                          __m128i kw2, __m128i kw3) {
    fourRounds(s, _mm_add_epi32(x0, roundConstants(0)));
    fourRounds(s, _mm_add_epi32(x1, roundConstants(1)));
    fourRounds(s, kw2);
    fourRounds(s, kw3);
#pragma GCC unroll 12
    for (int group = 4; group < 16; group += 4) {
        x0 = nextGroup(x0, x1, x2, x3);
        fourRounds(s, _mm_add_epi32(x0, roundConstants(group)));
        x1 = nextGroup(x1, x2, x3, x0);
        fourRounds(s, _mm_add_epi32(x1, roundConstants(group + 1)));
        x2 = nextGroup(x2, x3, x0, x1);
        fourRounds(s, _mm_add_epi32(x2, roundConstants(group + 2)));
        x3 = nextGroup(x3, x0, x1, x2);
        fourRounds(s, _mm_add_epi32(x3, roundConstants(group + 3)));
    }
}

[[gnu::always_inline]] inline void addInto(State& s, const State& start) {
    s.abef = _mm_add_epi32(s.abef, start.abef);
    s.cdgh = _mm_add_epi32(s.cdgh, start.cdgh);
}

void compressBlocks(uint32_t state[8], const uint8_t* blocks, size_t blockCount) {
    const __m128i byteSwap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    State s = loadState(state);
    for (; blockCount != 0; --blockCount, blocks += 64) {
        const State start = s;
        // Message words are big-endian.
        const __m128i x0 = loadShuffled(blocks, byteSwap);
        const __m128i x1 = loadShuffled(blocks + 16, byteSwap);
        const __m128i x2 = loadShuffled(blocks + 32, byteSwap);
        const __m128i x3 = loadShuffled(blocks + 48, byteSwap);
        rounds(s, x0, x1, x2, x3, _mm_add_epi32(x2, roundConstants(2)),
               _mm_add_epi32(x3, roundConstants(3)));
        addInto(s, start);
    }
    storeState(state, s);
}

// PBKDF2's iteration entirely in registers: u, the accumulator and both pad
// states stay in vectors from the first iteration to the last. Each block is
// a 32-byte message after a 64-byte key block, so its last eight words (the
// padding and the bit length 768) and their K + W are constants.
void hmacChain(const uint32_t inner[8], const uint32_t outer[8], uint32_t u[8],
               uint32_t accumulator[8], uint32_t count) {
    const State innerStart = loadState(inner);
    const State outerStart = loadState(outer);
    const __m128i pad2 = _mm_setr_epi32(static_cast<int>(0x80000000u), 0, 0, 0);
    const __m128i pad3 = _mm_setr_epi32(0, 0, 0, (64 + 32) * 8);
    const __m128i kw2 = _mm_add_epi32(pad2, roundConstants(2));
    const __m128i kw3 = _mm_add_epi32(pad3, roundConstants(3));
    __m128i u0 = loadWords(u);
    __m128i u1 = loadWords(u + 4);
    __m128i sum0 = loadWords(accumulator);
    __m128i sum1 = loadWords(accumulator + 4);
    for (; count != 0; --count) {
        State s = innerStart;
        rounds(s, u0, u1, pad2, pad3, kw2, kw3);
        addInto(s, innerStart);
        const __m128i h0 = firstHalf(s);
        const __m128i h1 = secondHalf(s);
        s = outerStart;
        rounds(s, h0, h1, pad2, pad3, kw2, kw3);
        addInto(s, outerStart);
        u0 = firstHalf(s);
        u1 = secondHalf(s);
        sum0 = _mm_xor_si128(sum0, u0);
        sum1 = _mm_xor_si128(sum1, u1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), u0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + 4), u1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(accumulator), sum0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(accumulator + 4), sum1);
}

} // namespace sha256_shani
TESMERA_END_TARGET
#endif // TESMERA_DIGEST_X86

namespace {

struct Sha256Kernels {
    void (*compress)(uint32_t*, const uint8_t*, size_t);
    void (*chain)(const uint32_t*, const uint32_t*, uint32_t*, uint32_t*, uint32_t);
    const char* name;
};

// The known answer a variant must give on this CPU before it is chosen: the
// one-block message "abc" (FIPS 180-4 example), and two PBKDF2 iterations
// over arbitrary pad states, checked against the portable code.
bool passesKnownAnswers(const Sha256Kernels& candidate) {
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    block[63] = 24;
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    candidate.compress(state, block, 1);
    const uint32_t abc[8] = {0xba7816bf, 0x8f01cfea, 0x414140de, 0x5dae2223,
                             0xb00361a3, 0x96177a9c, 0xb410ff61, 0xf20015ad};
    bool good = std::equal(state, state + 8, abc);
    uint32_t u[2][8], sum[2][8];
    for (int i = 0; i < 8; ++i) {
        u[0][i] = u[1][i] = 0x01010101u * static_cast<uint32_t>(i + 1);
        sum[0][i] = sum[1][i] = 0;
    }
    candidate.chain(abc, state, u[0], sum[0], 2);
    sha256_portable::hmacChain(abc, state, u[1], sum[1], 2);
    return good && std::equal(u[0], u[0] + 8, u[1]) && std::equal(sum[0], sum[0] + 8, sum[1]);
}

Sha256Kernels kernelsFor(DigestVariant variant) {
#if TESMERA_DIGEST_X86
    switch (variant) {
    case DigestVariant::kShaNi:
        return {sha256_shani::compressBlocks, sha256_shani::hmacChain, "shani"};
    case DigestVariant::kAvx2:
        return {sha256_avx2::compressBlocks, sha256_avx2::hmacChain, "avx2"};
    case DigestVariant::kBmi2:
        return {sha256_bmi2::compressBlocks, sha256_bmi2::hmacChain, "bmi2"};
    case DigestVariant::kPortable:
    case DigestVariant::kArmCe:
        break;
    }
#elif TESMERA_ARM_CRYPTO
    if (variant == DigestVariant::kArmCe) {
        return {sha256_arm::compressBlocks, sha256_arm::hmacChain, "armce"};
    }
#else
    (void)variant;
#endif
    return {sha256_portable::compressBlocks, sha256_portable::hmacChain, "portable"};
}

const Sha256Kernels& kernels() {
    static const Sha256Kernels chosen = [] {
        int level = static_cast<int>(chooseDigestVariant(kMostCapableDigestVariant));
        for (; level > 0; --level) {
            const DigestVariant variant = static_cast<DigestVariant>(level);
            if (digestVariantSupported(variant) && passesKnownAnswers(kernelsFor(variant))) {
                break;
            }
        }
        return kernelsFor(static_cast<DigestVariant>(level));
    }();
    return chosen;
}

} // namespace

void sha256Compress(uint32_t state[8], const uint8_t* blocks, size_t blockCount) {
    kernels().compress(state, blocks, blockCount);
}

void sha256HmacChain(const uint32_t inner[8], const uint32_t outer[8], uint32_t u[8],
                     uint32_t accumulator[8], uint32_t count) {
    kernels().chain(inner, outer, u, accumulator, count);
}

const char* sha256ImplementationName() {
    return kernels().name;
}

Sha256CompressFunction sha256CompressFor(DigestVariant variant) {
    return digestVariantSupported(variant) ? kernelsFor(variant).compress : nullptr;
}

Sha256ChainFunction sha256HmacChainFor(DigestVariant variant) {
    return digestVariantSupported(variant) ? kernelsFor(variant).chain : nullptr;
}

} // namespace security::detail
