// Run-time choice among the builds of each compression function.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The BMI2 and AVX2 builds exist only for x86; elsewhere (or when the build
// sets TESMERA_DIGEST_X86=0) every algorithm runs its portable code.
#if !defined(TESMERA_DIGEST_X86)
#if defined(__x86_64__) || defined(__i386__)
#define TESMERA_DIGEST_X86 1
#else
#define TESMERA_DIGEST_X86 0
#endif
#endif

// Brackets around the code built for one instruction set, in the spelling of
// the compiler at hand.
#if defined(__clang__)
// _Pragma takes one string literal: these lines must not be broken.
// clang-format off
#define TESMERA_BEGIN_TARGET_BMI2 \
    _Pragma("clang attribute push(__attribute__((target(\"bmi,bmi2\"))), apply_to = function)")
#define TESMERA_BEGIN_TARGET_AVX2 \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,bmi,bmi2\"))), apply_to = function)")
#define TESMERA_BEGIN_TARGET_SHANI \
    _Pragma("clang attribute push(__attribute__((target(\"sha,sse4.1,ssse3\"))), apply_to = function)")
// clang-format on
#define TESMERA_END_TARGET _Pragma("clang attribute pop")
#else
#define TESMERA_BEGIN_TARGET_BMI2 _Pragma("GCC push_options") _Pragma("GCC target(\"bmi,bmi2\")")
#define TESMERA_BEGIN_TARGET_AVX2                                                                  \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2\")")
#define TESMERA_BEGIN_TARGET_SHANI                                                                 \
    _Pragma("GCC push_options") _Pragma("GCC target(\"sha,sse4.1,ssse3\")")
#define TESMERA_END_TARGET _Pragma("GCC pop_options")
#endif

#if TESMERA_DIGEST_X86
#include <cpuid.h>
#endif
// TESMERA_ARM_CRYPTO: this build has the ARMv8 Cryptography Extensions code
// (little-endian arm64 only; security/CMakeLists.txt).
#if TESMERA_ARM_CRYPTO
#include <sys/auxv.h>
#endif

namespace security::detail {

// Ordered from least to most capable; each variant needs the CPU features
// named in digestVariantSupported. Levels 1 to 3 are x86's, level 4 arm64's:
// a CPU offers at most one family, and a request above what it offers is
// lowered level by level.
enum class DigestVariant { kPortable = 0, kBmi2 = 1, kAvx2 = 2, kShaNi = 3, kArmCe = 4 };
constexpr DigestVariant kMostCapableDigestVariant = DigestVariant::kArmCe;

inline const char* digestVariantName(DigestVariant variant) {
    switch (variant) {
    case DigestVariant::kBmi2:
        return "bmi2";
    case DigestVariant::kAvx2:
        return "avx2";
    case DigestVariant::kShaNi:
        return "shani";
    case DigestVariant::kArmCe:
        return "armce";
    case DigestVariant::kPortable:
        break;
    }
    return "portable";
}

#if TESMERA_DIGEST_X86
// Leaf 7 read directly: clang 14's __builtin_cpu_supports does not know "sha".
inline bool cpuHasShaExtensions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_SHA) != 0;
}
#endif

inline bool digestVariantSupported(DigestVariant variant) {
#if TESMERA_ARM_CRYPTO
    // SHA-1 and SHA-256 of the Cryptography Extensions, as the kernel reports them.
    if (variant == DigestVariant::kArmCe) {
        const unsigned long both = HWCAP_SHA1 | HWCAP_SHA2;
        return (getauxval(AT_HWCAP) & both) == both;
    }
#endif
#if !TESMERA_DIGEST_X86
    return variant == DigestVariant::kPortable;
#else
    __builtin_cpu_init();
    const bool bmi2 = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    switch (variant) {
    case DigestVariant::kPortable:
        return true;
    case DigestVariant::kBmi2:
        return bmi2;
    case DigestVariant::kAvx2:
        return bmi2 && __builtin_cpu_supports("avx2");
    case DigestVariant::kShaNi:
        return cpuHasShaExtensions() && __builtin_cpu_supports("sse4.1") &&
               __builtin_cpu_supports("ssse3");
    case DigestVariant::kArmCe:
        break;
    }
    return false;
#endif
}

// The variant TESMERA_DIGEST_VARIANT names ("portable", "bmi2", "avx2",
// "shani" or "armce"), so the tests can prove every build on one machine; the
// most capable one when it is unset or names none of them.
inline DigestVariant requestedDigestVariant() {
    const char* name = std::getenv("TESMERA_DIGEST_VARIANT");
    if (name == nullptr) {
        return kMostCapableDigestVariant;
    }
    for (const DigestVariant variant :
         {DigestVariant::kPortable, DigestVariant::kBmi2, DigestVariant::kAvx2,
          DigestVariant::kShaNi, DigestVariant::kArmCe}) {
        if (std::strcmp(name, digestVariantName(variant)) == 0) {
            return variant;
        }
    }
    return kMostCapableDigestVariant;
}

// The variant an algorithm runs: the requested one, lowered to the most
// capable one the algorithm has a build for (highestBuilt) and then to one the
// CPU supports. An algorithm without a build for some level in between simply
// maps it down in its own dispatcher.
inline DigestVariant chooseDigestVariant(DigestVariant highestBuilt) {
    int level =
        std::min(static_cast<int>(requestedDigestVariant()), static_cast<int>(highestBuilt));
    while (level > 0 && !digestVariantSupported(static_cast<DigestVariant>(level))) {
        --level;
    }
    return static_cast<DigestVariant>(level);
}

} // namespace security::detail
