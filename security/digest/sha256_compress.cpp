// The SHA-256 compression function (FIPS 180-4, section 6.2.2), fully
// unrolled with a 16-word rolling message schedule, built twice: portable, and
// for CPUs with BMI2 (rorx: rotations that leave their source intact). The
// choice is made once at run time.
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

} // namespace

// One round; the caller rotates the roles of the eight working variables.
// The additions are ordered for latency: everything but Sigma1(e) is summed
// while Sigma1 is computed, so a new e costs one addition after it. The two
// halves of Ch are disjoint, so they are added rather than XORed.
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and this round's a ^ b is the next
// round's b ^ c, carried in previousAB.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, kw)                                              \
    do {                                                                                      \
        const uint32_t partial = h + (kw) + (((e) & (f)) + (~(e) & (g)));                     \
        const uint32_t sigma1 = bigSigma1(e);                                                 \
        const uint32_t ab = (a) ^ (b);                                                        \
        d = (d + partial) + sigma1;                                                           \
        h = (partial + bigSigma0(a) + ((b) ^ (ab & previousAB))) + sigma1;                    \
        previousAB = ab;                                                                      \
    } while (0)

// K(i) + W(i): from the loaded words, from the 16-word ring, or precomputed.
#define SHA256_LOADED(i) (kRoundConstants[i] + w[(i)])
#define SHA256_EXPAND(i)                                                                      \
    (kRoundConstants[i] + (w[(i) & 15] += smallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + \
                                          smallSigma0(w[((i) + 1) & 15])))
#define SHA256_SCHEDULED(i) wk[(i)]

#define SHA256_EIGHT(i, W)                                                                    \
    SHA256_ROUND(a, b, c, d, e, f, g, h, W((i) + 0));                                         \
    SHA256_ROUND(h, a, b, c, d, e, f, g, W((i) + 1));                                         \
    SHA256_ROUND(g, h, a, b, c, d, e, f, W((i) + 2));                                         \
    SHA256_ROUND(f, g, h, a, b, c, d, e, W((i) + 3));                                         \
    SHA256_ROUND(e, f, g, h, a, b, c, d, W((i) + 4));                                         \
    SHA256_ROUND(d, e, f, g, h, a, b, c, W((i) + 5));                                         \
    SHA256_ROUND(c, d, e, f, g, h, a, b, W((i) + 6));                                         \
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

namespace {

struct Sha256Kernels {
    void (*compress)(uint32_t*, const uint8_t*, size_t);
    void (*chain)(const uint32_t*, const uint32_t*, uint32_t*, uint32_t*, uint32_t);
    const char* name;
};

const Sha256Kernels& kernels() {
    static const Sha256Kernels chosen = [] {
#if TESMERA_DIGEST_X86
        const DigestVariant variant = highestDigestVariant();
        if (variant == DigestVariant::kAvx2) {
            return Sha256Kernels{sha256_avx2::compressBlocks, sha256_avx2::hmacChain, "sha256:avx2"};
        }
        if (variant == DigestVariant::kBmi2) {
            return Sha256Kernels{sha256_bmi2::compressBlocks, sha256_bmi2::hmacChain, "sha256:bmi2"};
        }
#endif
        return Sha256Kernels{sha256_portable::compressBlocks, sha256_portable::hmacChain, "sha256:portable"};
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

const char* sha256ImplementationName() { return kernels().name; }

} // namespace security::detail
