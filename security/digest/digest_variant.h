// Run-time choice among the builds of each compression function.
#pragma once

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
#define TESMERA_BEGIN_TARGET_BMI2                                                             \
    _Pragma("clang attribute push(__attribute__((target(\"bmi,bmi2\"))), apply_to = function)")
#define TESMERA_BEGIN_TARGET_AVX2                                                             \
    _Pragma(                                                                                  \
        "clang attribute push(__attribute__((target(\"avx2,bmi,bmi2\"))), apply_to = function)")
#define TESMERA_END_TARGET _Pragma("clang attribute pop")
#else
#define TESMERA_BEGIN_TARGET_BMI2 _Pragma("GCC push_options") _Pragma("GCC target(\"bmi,bmi2\")")
#define TESMERA_BEGIN_TARGET_AVX2                                                             \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2\")")
#define TESMERA_END_TARGET _Pragma("GCC pop_options")
#endif

namespace security::detail {

enum class DigestVariant { kPortable = 0, kBmi2 = 1, kAvx2 = 2 };

// The most capable variant allowed: the CPU's, lowered by the environment
// variable TESMERA_DIGEST_VARIANT ("portable" or "bmi2") so the tests can
// prove every build on one machine.
inline DigestVariant highestDigestVariant() {
#if !TESMERA_DIGEST_X86
    return DigestVariant::kPortable;
#else
    const bool bmi2 = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    DigestVariant best = DigestVariant::kPortable;
    if (bmi2) {
        best = __builtin_cpu_supports("avx2") ? DigestVariant::kAvx2 : DigestVariant::kBmi2;
    }
    const char* cap = std::getenv("TESMERA_DIGEST_VARIANT");
    if (cap != nullptr && std::strcmp(cap, "portable") == 0) {
        return DigestVariant::kPortable;
    }
    if (cap != nullptr && std::strcmp(cap, "bmi2") == 0 && best == DigestVariant::kAvx2) {
        return DigestVariant::kBmi2;
    }
    return best;
#endif
}

} // namespace security::detail
