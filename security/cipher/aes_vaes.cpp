// VAES code compiled with function-level target attributes, so the build needs
// no -mvaes and the same binary runs on processors without it.
#include "security/cipher/aes_vaes.h"

#include "security/cipher/aes_ni.h"
#include "security/common/secure_wipe.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

#define TESMERA_VAES_TARGET __attribute__((target("vaes,avx2,aes,ssse3,sse4.1")))

namespace security::detail {
namespace {

constexpr size_t kPairsInFlight = 8;
constexpr size_t kBlocksInFlight = 2 * kPairsInFlight;

// See aes_ni.cpp: one shuffle turns the stored ciphertext and the native
// chaining words into AES byte order; it works within each 128-bit lane.
TESMERA_VAES_TARGET inline __m256i groupSwapMask() {
    return _mm256_broadcastsi128_si256(
        _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
}

TESMERA_VAES_TARGET inline __m256i loadSwapped(const uint8_t* p, __m256i mask) {
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), mask);
}

// Each round key in both lanes, so one vaesdec serves two blocks.
template <unsigned Rounds> struct PairedRoundKeys {
    __m256i key[Rounds + 1];

    TESMERA_VAES_TARGET explicit PairedRoundKeys(const uint8_t* bytes) {
        for (unsigned i = 0; i <= Rounds; ++i) {
            key[i] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i)));
        }
    }
    ~PairedRoundKeys() { secureWipe(key, sizeof key); }
    PairedRoundKeys(const PairedRoundKeys&) = delete;
    PairedRoundKeys& operator=(const PairedRoundKeys&) = delete;
};

// Register j holds blocks 2j and 2j + 1 of the group; the value each is
// XORed with after decryption is the ciphertext block before it, which for
// j > 0 is one unaligned load 16 bytes back. The stores run from the last
// pair to the first, each after the load of its own predecessors, so the
// output may be the input.
template <unsigned Rounds>
TESMERA_VAES_TARGET size_t decryptGroups(const uint8_t* roundKeys, const uint8_t* input,
                                         uint8_t* output, size_t blockCount, uint32_t* chain) {
    const PairedRoundKeys<Rounds> rk(roundKeys);
    const __m256i mask = groupSwapMask();
    __m128i previous = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)),
                                        _mm256_castsi256_si128(mask));
    size_t block = 0;
    for (; block + kBlocksInFlight <= blockCount; block += kBlocksInFlight) {
        const uint8_t* in = input + 16 * block;
        __m256i x[kPairsInFlight];
#pragma GCC unroll 8
        for (size_t j = 0; j < kPairsInFlight; ++j) {
            x[j] = _mm256_xor_si256(loadSwapped(in + 32 * j, mask), rk.key[0]);
        }
        // The first pair's predecessor pair: the chaining value and block 0.
        const __m256i firstPrevious = _mm256_inserti128_si256(
            _mm256_castsi128_si256(previous),
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                             _mm256_castsi256_si128(mask)),
            1);
        previous = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (kBlocksInFlight - 1))),
            _mm256_castsi256_si128(mask));
#pragma GCC unroll 14
        for (unsigned r = 1; r < Rounds; ++r) {
#pragma GCC unroll 8
            for (size_t j = 0; j < kPairsInFlight; ++j) {
                x[j] = _mm256_aesdec_epi128(x[j], rk.key[r]);
            }
        }
        uint8_t* out = output + 16 * block;
#pragma GCC unroll 8
        for (size_t j = kPairsInFlight - 1; j != 0; --j) {
            const __m256i before = loadSwapped(in + 32 * j - 16, mask);
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(out + 32 * j),
                _mm256_xor_si256(_mm256_aesdeclast_epi128(x[j], rk.key[Rounds]), before));
        }
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out),
            _mm256_xor_si256(_mm256_aesdeclast_epi128(x[0], rk.key[Rounds]), firstPrevious));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain),
                     _mm_shuffle_epi8(previous, _mm256_castsi256_si128(mask)));
    return block;
}

bool operatingSystemSavesYmm() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) {
        return false;
    }
    uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 0x6) == 0x6; // XMM and YMM state
}

// Leaf 7 read directly: clang 14's __builtin_cpu_supports does not know "vaes".
bool cpuHasVaes() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_VAES) != 0;
}

} // namespace

bool vaesSupported() {
    __builtin_cpu_init();
    return aesNiSupported() && cpuHasVaes() && __builtin_cpu_supports("avx2") &&
           operatingSystemSavesYmm();
}

void vaesDecryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
                        uint8_t* output, size_t blockCount, uint32_t* chain) {
    size_t done = 0;
    switch (rounds) {
    case 10:
        done = decryptGroups<10>(roundKeys, input, output, blockCount, chain);
        break;
    case 12:
        done = decryptGroups<12>(roundKeys, input, output, blockCount, chain);
        break;
    case 14:
        done = decryptGroups<14>(roundKeys, input, output, blockCount, chain);
        break;
    default:
        return;
    }
    if (done < blockCount) {
        aesNiDecryptChained(roundKeys, rounds, input + 16 * done, output + 16 * done,
                            blockCount - done, chain);
    }
}

} // namespace security::detail

#else // no x86: VAES never reported.

namespace security::detail {

bool vaesSupported() {
    return false;
}
void vaesDecryptChained(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint32_t*) {}

} // namespace security::detail

#endif
