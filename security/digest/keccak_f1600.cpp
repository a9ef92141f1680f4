// The Keccak-f[1600] permutation (FIPS 202, section 3.2, with Keccak's own
// round constants and rotation offsets) on 64-bit lanes held in locals, built
// portable and for BMI1/BMI2 (andn for chi, rorx for rho), chosen at run time.
#include "security/digest/keccak_digest.h"

#include "security/digest/digest_variant.h"

#include <bit>

namespace security::detail {

namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000,
    0x000000000000808b, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
    0x000000000000008a, 0x0000000000000088, 0x0000000080008009, 0x000000008000000a,
    0x000000008000808b, 0x800000000000008b, 0x8000000000008089, 0x8000000000008003,
    0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008,
};

inline uint64_t rotl(uint64_t x, int n) {
    return std::rotl(x, n);
}

} // namespace

namespace keccak_portable {
#include "security/digest/keccak_f1600.inc"
} // namespace keccak_portable

#if TESMERA_DIGEST_X86
TESMERA_BEGIN_TARGET_BMI2
namespace keccak_bmi2 {
#include "security/digest/keccak_f1600.inc"
} // namespace keccak_bmi2
TESMERA_END_TARGET
#endif // TESMERA_DIGEST_X86

namespace {

struct KeccakKernels {
    void (*permute)(uint64_t*);
    void (*chain)(const uint64_t*, const uint64_t*, uint64_t*, uint64_t*, uint32_t);
    const char* name;
};

const KeccakKernels& kernels() {
    static const KeccakKernels chosen = [] {
#if TESMERA_DIGEST_X86
        if (chooseDigestVariant(DigestVariant::kBmi2) == DigestVariant::kBmi2) {
            return KeccakKernels{keccak_bmi2::permuteOnce, keccak_bmi2::hmacChain, "bmi2"};
        }
#endif
        return KeccakKernels{keccak_portable::permuteOnce, keccak_portable::hmacChain, "portable"};
    }();
    return chosen;
}

} // namespace

void keccakF1600(uint64_t lanes[25]) {
    kernels().permute(lanes);
}

void keccak256HmacChain(const uint64_t inner[25], const uint64_t outer[25], uint64_t u[4],
                        uint64_t accumulator[4], uint32_t count) {
    kernels().chain(inner, outer, u, accumulator, count);
}

const char* keccakImplementationName() {
    return kernels().name;
}

} // namespace security::detail
