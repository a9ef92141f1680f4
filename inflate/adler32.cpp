// Adler-32 builds: zlib's adler32_z, x86 vector builds compiled with
// function-level target attributes, so the binary needs no -mavx2 and runs the
// vector code only on a CPU that has it, and on arm64 a NEON build (NEON is
// part of every arm64 CPU Debian runs on; the kernel's report is still asked).
#include "inflate/adler32.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

// The vector builds exist only for x86; elsewhere (or when the build sets
// TESMERA_ADLER_X86=0) every update runs zlib's adler32_z.
#if !defined(TESMERA_ADLER_X86)
#if defined(__x86_64__) || defined(__i386__)
#define TESMERA_ADLER_X86 1
#else
#define TESMERA_ADLER_X86 0
#endif
#endif
#if TESMERA_ADLER_X86
#include <cpuid.h>
#include <immintrin.h>
#endif
#if !defined(TESMERA_ADLER_NEON)
#if defined(__aarch64__) && defined(__ARM_NEON)
#define TESMERA_ADLER_NEON 1
#else
#define TESMERA_ADLER_NEON 0
#endif
#endif
#if TESMERA_ADLER_NEON
#include <arm_neon.h>
#include <sys/auxv.h>
#endif

// Brackets around the code built for one instruction set, in the spelling of
// the compiler at hand (as security/digest/digest_variant.h does it).
#if defined(__clang__)
// _Pragma takes one string literal, which the formatter must not split.
// clang-format off
#define TESMERA_ADLER_BEGIN_TARGET_AVX2 \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define TESMERA_ADLER_BEGIN_TARGET_AVX512 \
    _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw\"))), apply_to = function)")
// clang-format on
#define TESMERA_ADLER_END_TARGET _Pragma("clang attribute pop")
#else
#define TESMERA_ADLER_BEGIN_TARGET_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define TESMERA_ADLER_BEGIN_TARGET_AVX512                                                          \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw\")")
#define TESMERA_ADLER_END_TARGET _Pragma("GCC pop_options")
#endif

namespace inflating {
namespace {

uint32_t zlibUpdate(uint32_t adler, const uint8_t* data, size_t length) {
    if (length == 0) {
        return adler; // adler32_z would return 1 for a null data
    }
    return static_cast<uint32_t>(adler32_z(adler, data, length));
}

#if TESMERA_ADLER_X86 || TESMERA_ADLER_NEON

constexpr uint32_t kModulus = 65521;
// The most bytes after which b, starting below the modulus, still fits in 32
// bits: 255 n (n + 1) / 2 + (n + 1) (kModulus - 1) < 2^32 for n = 5552.
constexpr size_t kMostBytesBetweenReductions = 5552;

// Fewer bytes than one vector block (fewer than 64), from a and b below 2^16.
uint32_t finishBytewise(uint32_t a, uint32_t b, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        a += data[i];
        b += a;
    }
    return (b % kModulus) << 16 | (a % kModulus);
}

// What a run of whole blocks adds, from a = b = 0: bytes is the sum of the
// bytes and weighted the sum of the running byte sums after each of them.
struct BlockSums {
    uint32_t bytes;
    uint32_t weighted;
};

// A vector build: sumBlocks takes whole blocks of Block bytes, at most
// kMostBytesBetweenReductions bytes at a time. From zero, weighted is then at
// most 255 n (n + 1) / 2 < 2^32, and each 32-bit lane holds a part of it, so
// none overflows. For n bytes after a and b, a' = a + bytes and
// b' = b + n a + weighted.
template <size_t Block, BlockSums (*sumBlocks)(const uint8_t*, size_t)>
uint32_t blockwiseUpdate(uint32_t adler, const uint8_t* data, size_t length) {
    if (length == 0) {
        return adler;
    }
    constexpr size_t kChunk = kMostBytesBetweenReductions / Block * Block;
    // A start half of 65521 or more needs no reduction first: the chunk sums
    // start from zero and a and b are reduced after each chunk.
    uint64_t a = adler & 0xFFFF;
    uint64_t b = adler >> 16;
    while (length >= Block) {
        const size_t taken = std::min(length, kChunk) / Block * Block;
        const BlockSums sums = sumBlocks(data, taken / Block);
        b = (b + taken * a + sums.weighted) % kModulus;
        a = (a + sums.bytes) % kModulus;
        data += taken;
        length -= taken;
    }
    return finishBytewise(static_cast<uint32_t>(a), static_cast<uint32_t>(b), data, length);
}

#endif // TESMERA_ADLER_X86 || TESMERA_ADLER_NEON

#if TESMERA_ADLER_X86

// Byte i of a block of Block bytes weighs Block - i in b: it is in the running
// sum after itself and after each byte that follows it.
template <size_t Block> constexpr std::array<int8_t, Block> blockWeights() {
    std::array<int8_t, Block> weights{};
    for (size_t i = 0; i < Block; ++i) {
        weights[i] = static_cast<int8_t>(Block - i);
    }
    return weights;
}

uint64_t operatingSystemSavedState() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) {
        return 0;
    }
    uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return uint64_t{high} << 32 | low;
}

constexpr uint64_t kYmmState = 0x6;  // XMM and YMM
constexpr uint64_t kZmmState = 0xE6; // and the mask registers, ZMM 0-15 and 16-31

bool avx2Offered() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && (operatingSystemSavedState() & kYmmState) == kYmmState;
}

bool avx512Offered() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           (operatingSystemSavedState() & kZmmState) == kZmmState;
}

constexpr std::array<int8_t, 32> kWeights32 = blockWeights<32>();
constexpr std::array<int8_t, 64> kWeights64 = blockWeights<64>();

// Per block of 32 bytes b0..b31 after a and b: a' = a + Σ b_i and
// b' = b + 32 a + Σ (32 - i) b_i. vpsadbw gives the byte sums; vpmaddubsw and
// vpmaddwd the weighted ones; before gathers a (the byte sum of the earlier
// blocks) once per block, multiplied by 32 at the end.
TESMERA_ADLER_BEGIN_TARGET_AVX2

uint32_t sumLanes256(__m256i v) {
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
}

BlockSums sumBlocksAvx2(const uint8_t* data, size_t blockCount) {
    const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kWeights32.data()));
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    __m256i bytes = zero;
    __m256i before = zero;
    __m256i weighted = zero;
    // Unrolled, the loop runs about a third faster on Zen 5.
#pragma GCC unroll 4
    for (size_t i = 0; i < blockCount; ++i) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i));
        before = _mm256_add_epi32(before, bytes);
        bytes = _mm256_add_epi32(bytes, _mm256_sad_epu8(block, zero));
        weighted = _mm256_add_epi32(weighted,
                                    _mm256_madd_epi16(_mm256_maddubs_epi16(block, weights), ones));
    }
    weighted = _mm256_add_epi32(weighted, _mm256_slli_epi32(before, 5));
    return {sumLanes256(bytes), sumLanes256(weighted)};
}

TESMERA_ADLER_END_TARGET

// The same with blocks of 64 bytes and weights 64..1 (at most
// 255 * (64 + 63) = 32385 in a 16-bit lane of vpmaddubsw, below its
// saturation). The lanes are summed in memory and before is multiplied after
// that: GCC 12 warns of an uninitialised variable inside _mm512_slli_epi32 and
// _mm512_reduce_add_epi32.
TESMERA_ADLER_BEGIN_TARGET_AVX512

uint32_t sumLanes512(__m512i v) {
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, v);
    uint32_t sum = 0;
    for (const uint32_t lane : lanes) {
        sum += lane;
    }
    return sum;
}

BlockSums sumBlocksAvx512(const uint8_t* data, size_t blockCount) {
    const __m512i weights = _mm512_loadu_si512(kWeights64.data());
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i zero = _mm512_setzero_si512();
    __m512i bytes = zero;
    __m512i before = zero;
    __m512i weighted = zero;
    for (size_t i = 0; i < blockCount; ++i) {
        const __m512i block = _mm512_loadu_si512(data + 64 * i);
        before = _mm512_add_epi32(before, bytes);
        bytes = _mm512_add_epi32(bytes, _mm512_sad_epu8(block, zero));
        weighted = _mm512_add_epi32(weighted,
                                    _mm512_madd_epi16(_mm512_maddubs_epi16(block, weights), ones));
    }
    return {sumLanes512(bytes), sumLanes512(weighted) + 64 * sumLanes512(before)};
}

TESMERA_ADLER_END_TARGET

#endif // TESMERA_ADLER_X86

#if TESMERA_ADLER_NEON

bool neonOffered() {
    return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
}

// Blocks of 32 bytes as for AVX2. The byte sums are pairwise widening adds;
// for the weighted sum each of the 32 byte positions keeps a 16-bit column
// sum over the blocks (at most 173 blocks of 255 between reductions, below
// 2^16), multiplied by its weight 32 - i once at the end; before gathers a
// once per block as there. Only byte and widening lane operations: the result
// does not depend on the byte order.
BlockSums sumBlocksNeon(const uint8_t* data, size_t blockCount) {
    static constexpr uint16_t kWeights[32] = {32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22,
                                              21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11,
                                              10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
    uint32x4_t bytes = vdupq_n_u32(0);
    uint32x4_t before = vdupq_n_u32(0);
    uint16x8_t columns[4] = {vdupq_n_u16(0), vdupq_n_u16(0), vdupq_n_u16(0), vdupq_n_u16(0)};
    for (size_t i = 0; i < blockCount; ++i) {
        const uint8x16_t low = vld1q_u8(data + 32 * i);
        const uint8x16_t high = vld1q_u8(data + 32 * i + 16);
        before = vaddq_u32(before, bytes);
        bytes = vpadalq_u16(bytes, vpadalq_u8(vpaddlq_u8(low), high));
        columns[0] = vaddw_u8(columns[0], vget_low_u8(low));
        columns[1] = vaddw_u8(columns[1], vget_high_u8(low));
        columns[2] = vaddw_u8(columns[2], vget_low_u8(high));
        columns[3] = vaddw_u8(columns[3], vget_high_u8(high));
    }
    uint32x4_t weighted = vshlq_n_u32(before, 5);
    for (int c = 0; c < 4; ++c) {
        const uint16x8_t weights = vld1q_u16(kWeights + 8 * c);
        weighted = vmlal_u16(weighted, vget_low_u16(columns[c]), vget_low_u16(weights));
        weighted = vmlal_u16(weighted, vget_high_u16(columns[c]), vget_high_u16(weights));
    }
    return {vaddvq_u32(bytes), vaddvq_u32(weighted)};
}

#endif // TESMERA_ADLER_NEON

// A few thousand bytes, odd in length and longer than one reduction span: a
// run of 0xFF (the largest sums) and then a byte pattern without runs.
constexpr size_t kCheckLength = 6007;
constexpr size_t kCheckRun = 5600;

bool givesZlibAnswers(Adler32Function update) {
    std::array<uint8_t, kCheckLength> data{};
    uint32_t state = 0x2545F491;
    for (size_t i = 0; i < kCheckLength; ++i) {
        state = state * 1103515245 + 12345;
        data[i] = i < kCheckRun ? 0xFF : static_cast<uint8_t>(state >> 24);
    }
    struct Case {
        uint32_t start;
        size_t offset;
        size_t length;
    };
    constexpr Case kCases[] = {
        {0xFFF0FFF0, 1, kCheckLength - 1},
        {1, 0, kCheckLength},
        {1, 5000, 1007},
        {0x0001FFF0, 3, 63},
        {0xFFF00001, 7, 200},
        {0x12345678, 0, 1},
    };
    for (const Case& c : kCases) {
        const uint8_t* p = data.data() + c.offset;
        const uint32_t expected = static_cast<uint32_t>(adler32_z(c.start, p, c.length));
        if (update(c.start, p, c.length) != expected) {
            return false;
        }
        const size_t half = c.length / 2;
        if (update(update(c.start, p, half), p + half, c.length - half) != expected) {
            return false;
        }
    }
    return true;
}

bool usable(const Adler32Variant& variant) {
    return variant.offered && variant.update != nullptr && givesZlibAnswers(variant.update);
}

// The variant TESMERA_ADLER_VARIANT names when the CPU runs it correctly; else
// the most capable one that does; zlib's as the last resort.
Adler32Variant chooseVariant() {
    const std::vector<Adler32Variant> variants = adler32Variants();
    if (const char* requested = std::getenv("TESMERA_ADLER_VARIANT")) {
        for (const Adler32Variant& variant : variants) {
            if (std::strcmp(variant.name, requested) == 0 && usable(variant)) {
                return variant;
            }
        }
    }
    for (const Adler32Variant& variant : variants) {
        if (usable(variant)) {
            return variant;
        }
    }
    return variants.back();
}

const Adler32Variant& chosenVariant() {
    static const Adler32Variant chosen = chooseVariant();
    return chosen;
}

} // namespace

std::vector<Adler32Variant> adler32Variants() {
#if TESMERA_ADLER_X86
    return {
        {"avx512", avx512Offered(), &blockwiseUpdate<64, sumBlocksAvx512>},
        {"avx2", avx2Offered(), &blockwiseUpdate<32, sumBlocksAvx2>},
        {"neon", false, nullptr},
        {"zlib", true, &zlibUpdate},
    };
#elif TESMERA_ADLER_NEON
    return {
        {"avx512", false, nullptr},
        {"avx2", false, nullptr},
        {"neon", neonOffered(), &blockwiseUpdate<32, sumBlocksNeon>},
        {"zlib", true, &zlibUpdate},
    };
#else
    return {
        {"avx512", false, nullptr},
        {"avx2", false, nullptr},
        {"neon", false, nullptr},
        {"zlib", true, &zlibUpdate},
    };
#endif
}

uint32_t adler32Update(uint32_t adler, const uint8_t* data, size_t length) {
    return chosenVariant().update(adler, data, length);
}

const char* adler32VariantName() {
    return chosenVariant().name;
}

} // namespace inflating
