// The SHA-512 compression function (FIPS 180-4, section 6.4.2), fully
// unrolled with a 16-word rolling message schedule, built portable, for BMI2
// (rorx), and for AVX2 with a vector message schedule; chosen once at run time.
#include "security/digest/sha2_digest.h"

#include "security/common/byte_order.h"

#include "security/common/secure_wipe.h"
#include "security/digest/digest_variant.h"

#include <bit>
#if TESMERA_DIGEST_X86
#include <immintrin.h>
#endif

namespace security::detail {

namespace {

constexpr uint64_t kRoundConstants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

inline uint64_t rotr(uint64_t x, int n) {
    return std::rotr(x, n);
}
inline uint64_t bigSigma0(uint64_t x) {
    return rotr(x, 28) ^ rotr(x, 34) ^ rotr(x, 39);
}
inline uint64_t bigSigma1(uint64_t x) {
    return rotr(x, 14) ^ rotr(x, 18) ^ rotr(x, 41);
}
inline uint64_t smallSigma0(uint64_t x) {
    return rotr(x, 1) ^ rotr(x, 8) ^ (x >> 7);
}
inline uint64_t smallSigma1(uint64_t x) {
    return rotr(x, 19) ^ rotr(x, 61) ^ (x >> 6);
}

} // namespace

// One round; the caller rotates the roles of the eight working variables.
// The additions are ordered for latency: everything but Sigma1(e) is summed
// while Sigma1 is computed, so a new e costs one addition after it. The two
// halves of Ch are disjoint, so they are added rather than XORed.
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and this round's a ^ b is the next
// round's b ^ c, carried in previousAB.
#define SHA512_ROUND(a, b, c, d, e, f, g, h, kw)                                                   \
    do {                                                                                           \
        const uint64_t partial = h + (kw) + (((e) & (f)) + (~(e) & (g)));                          \
        const uint64_t sigma1 = bigSigma1(e);                                                      \
        const uint64_t ab = (a) ^ (b);                                                             \
        d = (d + partial) + sigma1;                                                                \
        h = (partial + bigSigma0(a) + ((b) ^ (ab & previousAB))) + sigma1;                         \
        previousAB = ab;                                                                           \
    } while (0)

// K(i) + W(i): from the loaded words or from the 16-word ring.
#define SHA512_LOADED(i) (kRoundConstants[i] + w[(i)])
#define SHA512_EXPAND(i)                                                                           \
    (kRoundConstants[i] + (w[(i)&15] += smallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] +      \
                                        smallSigma0(w[((i) + 1) & 15])))

#define SHA512_EIGHT(i, W)                                                                         \
    SHA512_ROUND(a, b, c, d, e, f, g, h, W((i) + 0));                                              \
    SHA512_ROUND(h, a, b, c, d, e, f, g, W((i) + 1));                                              \
    SHA512_ROUND(g, h, a, b, c, d, e, f, W((i) + 2));                                              \
    SHA512_ROUND(f, g, h, a, b, c, d, e, W((i) + 3));                                              \
    SHA512_ROUND(e, f, g, h, a, b, c, d, W((i) + 4));                                              \
    SHA512_ROUND(d, e, f, g, h, a, b, c, W((i) + 5));                                              \
    SHA512_ROUND(c, d, e, f, g, h, a, b, W((i) + 6));                                              \
    SHA512_ROUND(b, c, d, e, f, g, h, a, W((i) + 7))

namespace sha512_portable {
#include "security/digest/sha512_rounds.inc"
} // namespace sha512_portable

#if TESMERA_DIGEST_X86
TESMERA_BEGIN_TARGET_BMI2
namespace sha512_bmi2 {
#include "security/digest/sha512_rounds.inc"
} // namespace sha512_bmi2
TESMERA_END_TARGET

TESMERA_BEGIN_TARGET_AVX2
#define SHA512_VECTOR_SCHEDULE
namespace sha512_avx2 {
#include "security/digest/sha512_rounds.inc"
} // namespace sha512_avx2
#undef SHA512_VECTOR_SCHEDULE
TESMERA_END_TARGET
#endif // TESMERA_DIGEST_X86

namespace {

struct Sha512Kernels {
    void (*compress)(uint64_t*, const uint8_t*, size_t);
    const char* name;
};

const Sha512Kernels& kernels() {
    static const Sha512Kernels chosen = [] {
#if TESMERA_DIGEST_X86
        const DigestVariant variant = chooseDigestVariant(DigestVariant::kAvx2);
        if (variant == DigestVariant::kAvx2) {
            return Sha512Kernels{sha512_avx2::compressBlocks, "avx2"};
        }
        if (variant == DigestVariant::kBmi2) {
            return Sha512Kernels{sha512_bmi2::compressBlocks, "bmi2"};
        }
#endif
        return Sha512Kernels{sha512_portable::compressBlocks, "portable"};
    }();
    return chosen;
}

} // namespace

void sha512Compress(uint64_t state[8], const uint8_t* blocks, size_t blockCount) {
    kernels().compress(state, blocks, blockCount);
}

const char* sha512ImplementationName() {
    return kernels().name;
}

} // namespace security::detail
