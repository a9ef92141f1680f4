/*
 * Prints a plain-text report to standard output: the program's version, the compiler and build
 * settings fixed at compile time, then the library versions and implementation names that other
 * modules return when asked.
 */
#include "reader/version_info.h"

#include "cli/version.h"
#include "codec/inflater.h"
#include "inflate/adler32.h"
#include "security/cipher/aes_vanilla_cipher.h"
#include "security/digest/keccak_digest.h"
#include "security/digest/sha1_digest.h"
#include "security/digest/sha2_digest.h"

#include <cstdio>
#include <zlib.h>

#define TESMERA_STRINGIFY_TEXT(x) #x
// The extra level lets the argument expand before # quotes it: __clang_major__ becomes "14", where
// a direct # would give "__clang_major__".
#define TESMERA_STRINGIFY(x) TESMERA_STRINGIFY_TEXT(x)

namespace reader {
namespace {

// Clang also defines __GNUC__, so it has to be tested first. Adjacent literals merge during
// compilation, so the returned pointer stays valid for the whole run.
const char* compilerDescription() {
#if defined(__clang__)
    // __clang_version__ ends in a space ("14.0.6 "); the major, minor and
    // patch numbers say the same without it.
    return "clang " TESMERA_STRINGIFY(__clang_major__) "." TESMERA_STRINGIFY(
        __clang_minor__) "." TESMERA_STRINGIFY(__clang_patchlevel__);
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#else
    return "unknown compiler";
#endif
}

// Depends on NDEBUG alone, the macro that also disables assert, not on the optimisation level.
const char* buildKind() {
#if defined(NDEBUG)
    return "optimised";
#else
    return "debug";
#endif
}

} // namespace

void printVersionInfo() {
    std::printf("tesmera-readerc %s (Tesmera Reader)\n", cli::kVersion);
    // __cplusplus is a date-like number, such as 201703 for C++17.
    std::printf("built with: %s, C++ %ld, %s\n", compilerDescription(),
                static_cast<long>(__cplusplus), buildKind());
    // The first version comes from the zlib loaded at run time, the second from the header, so
    // they can differ with a shared library.
    std::printf("zlib: %s (compiled against %s)\n", zlibVersion(), ZLIB_VERSION);
    std::printf("inflate: %s (zlib with TESMERA_INFLATE=zlib; isa-l %s)\n",
                codec::taggedInflateEngineName(),
                inflating::isalInflateAvailable() ? "built in, TESMERA_INFLATE=isa-l"
                                                  : "not built");
    std::printf("Adler-32: %s\n", inflating::adler32VariantName());
    std::printf("AES: %s\n", security::aesImplementationName());
    // The code path each algorithm runs on this CPU, chosen once at start.
    std::printf("SHA-1: %s\n", security::detail::sha1ImplementationName());
    std::printf("SHA-256: %s\n", security::detail::sha256ImplementationName());
    std::printf("SHA-512: %s\n", security::detail::sha512ImplementationName());
    std::printf("Keccak: %s\n", security::detail::keccakImplementationName());
}

} // namespace reader
