// PBKDF2 iterations per second, ours beside OpenSSL's PKCS5_PBKDF2_HMAC and,
// for SHA-256, beside a lean loop over OpenSSL's own block function with the
// pads precomputed (the least any PBKDF2 over that block function can cost).
//   bench_kdf --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//             --benchmark_report_aggregates_only=true   (one line)
// Compare the iterations/s of the _max rows (best repetition) within one run.
#include "security/digest/compression_variants.h"
#include "security/digest/digest_implementation.h"
#include "security/digest/hmac.h"
#include "security/digest/keccak_digest.h"
#include "security/digest/sha2_digest.h"
#include "security/kdf/pbkdf2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <cstring>

#if TESMERA_HAVE_OPENSSL
#include <openssl/evp.h>
#include <openssl/sha.h>
#endif

namespace {

// The best repetition: on a shared machine the least disturbed one. Applied
// to rates (bytes_per_second, iterations/s) it is the highest.
double highest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// SHA-256 rows run 4 M iterations per derivation, the Keccak and SHA-3 rows
// fewer (each permutation costs several SHA-256 blocks); the rate column is
// per iteration either way.
constexpr uint32_t kSha256Iterations = 4u << 20;
constexpr uint32_t kKeccakIterations = 200000;
constexpr uint8_t kSalt[32] = {0x0b, 0x12, 0x19, 0x20, 0x27, 0x2e, 0x35, 0x3c, 0x43, 0x4a, 0x51,
                               0x58, 0x5f, 0x66, 0x6d, 0x74, 0x7b, 0x82, 0x89, 0x90, 0x97, 0x9e,
                               0xa5, 0xac, 0xb3, 0xba, 0xc1, 0xc8, 0xcf, 0xd6, 0xdd, 0xe4};
constexpr char kPassword[] = "correct horse battery staple";

void setRate(benchmark::State& state, uint32_t iterations) {
    state.counters["iterations/s"] =
        benchmark::Counter(double(state.iterations()) * iterations, benchmark::Counter::kIsRate);
}

template <typename Mac> void runOurs(benchmark::State& state, uint32_t iterations) {
    uint8_t key[32];
    for (auto _ : state) {
        security::PasswordKdfAdapter<security::PbKdf2<Mac>> kdf(kSalt, 32, iterations, 1);
        kdf.update(nullptr, 0);
        kdf.update(reinterpret_cast<const uint8_t*>(kPassword), sizeof kPassword - 1);
        kdf.derive(key, 32);
        benchmark::DoNotOptimize(key);
    }
    setRate(state, iterations);
    state.SetLabel(security::digestImplementationName());
}

void Ours_PBKDF2_HMAC_SHA256(benchmark::State& state) {
    runOurs<security::HMac<security::Sha2Digest>>(state, kSha256Iterations);
}
void Ours_PBKDF2_HMAC_Keccak256(benchmark::State& state) {
    runOurs<security::HMac<security::KeccakF1600Digest>>(state, kKeccakIterations);
}

// The iteration loop of one SHA-256 build alone, from fixed pad states: the
// ratios between builds. Ours_PBKDF2_HMAC_SHA256 runs the build chosen for
// this CPU inside the whole derivation.
void Ours_SHA256_iteration_loop(benchmark::State& state, security::detail::DigestVariant variant) {
    const auto chain = security::detail::sha256HmacChainFor(variant);
    if (chain == nullptr) {
        state.SkipWithError("this CPU lacks the variant's instructions");
        return;
    }
    uint32_t inner[8], outer[8], u[8] = {}, accumulator[8] = {};
    for (uint32_t i = 0; i < 8; ++i) {
        inner[i] = 0x36363636u * (i + 1);
        outer[i] = 0x5c5c5c5cu * (i + 1);
    }
    for (auto _ : state) {
        chain(inner, outer, u, accumulator, kSha256Iterations);
        benchmark::DoNotOptimize(accumulator);
    }
    setRate(state, kSha256Iterations);
}

BENCHMARK(Ours_PBKDF2_HMAC_SHA256)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", highest);
BENCHMARK(Ours_PBKDF2_HMAC_Keccak256)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA256_iteration_loop, avx2, security::detail::DigestVariant::kAvx2)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA256_iteration_loop, shani, security::detail::DigestVariant::kShaNi)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA256_iteration_loop, armce, security::detail::DigestVariant::kArmCe)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", highest);

#if TESMERA_HAVE_OPENSSL
void runOpenSsl(benchmark::State& state, const EVP_MD* md, uint32_t iterations) {
    uint8_t key[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(kPassword, sizeof kPassword - 1, kSalt, 32, iterations, md, 32, key);
        benchmark::DoNotOptimize(key);
    }
    setRate(state, iterations);
}

void OpenSSL_PBKDF2_HMAC_SHA256(benchmark::State& state) {
    runOpenSsl(state, EVP_sha256(), kSha256Iterations);
}
void OpenSSL_PBKDF2_HMAC_SHA3_256(benchmark::State& state) {
    runOpenSsl(state, EVP_sha3_256(), kKeccakIterations);
}

// PBKDF2-HMAC-SHA-256's first block written as a loop over OpenSSL's
// SHA256_Transform: the chaining values after the two pad blocks computed
// once, then per iteration one inner and one outer block of 32 message bytes
// with the constant padding, and u XORed into the result.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void padState(SHA256_CTX& context, uint8_t padByte) {
    uint8_t pad[64];
    std::memset(pad, padByte, sizeof pad);
    for (size_t i = 0; i < sizeof kPassword - 1; ++i) {
        pad[i] ^= static_cast<uint8_t>(kPassword[i]);
    }
    SHA256_Init(&context);
    SHA256_Update(&context, pad, sizeof pad);
}

void storeWords(uint8_t* bytes, const unsigned int* words) {
    for (int i = 0; i < 8; ++i) {
        bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
}

void blockLoopPbkdf2(const SHA256_CTX& inner, const SHA256_CTX& outer, uint32_t iterations,
                     uint8_t key[32]) {
    SHA256_CTX work;
    // U1 = HMAC(P, S || INT(1)) through the high-level calls, as any
    // implementation would; the loop below is what the rate measures.
    work = inner;
    uint8_t index[4] = {0, 0, 0, 1};
    SHA256_Update(&work, kSalt, sizeof kSalt);
    SHA256_Update(&work, index, 4);
    uint8_t block[64] = {};
    SHA256_Final(block, &work);
    work = outer;
    SHA256_Update(&work, block, 32);
    SHA256_Final(block, &work);
    unsigned int accumulator[8];
    for (int i = 0; i < 8; ++i) {
        accumulator[i] = (unsigned(block[4 * i]) << 24) | (unsigned(block[4 * i + 1]) << 16) |
                         (unsigned(block[4 * i + 2]) << 8) | unsigned(block[4 * i + 3]);
    }
    std::memset(block + 32, 0, 32);
    block[32] = 0x80;
    block[62] = (64 + 32) * 8 >> 8;
    block[63] = static_cast<uint8_t>((64 + 32) * 8);
    for (uint32_t iteration = 1; iteration < iterations; ++iteration) {
        std::memcpy(work.h, inner.h, sizeof work.h);
        SHA256_Transform(&work, block);
        storeWords(block, work.h);
        std::memcpy(work.h, outer.h, sizeof work.h);
        SHA256_Transform(&work, block);
        storeWords(block, work.h);
        for (int i = 0; i < 8; ++i) {
            accumulator[i] ^= work.h[i];
        }
    }
    storeWords(key, accumulator);
}

void OpenSSL_SHA256_block_loop(benchmark::State& state) {
    SHA256_CTX inner, outer;
    padState(inner, 0x36);
    padState(outer, 0x5c);
    // The anchor counts only if it derives what PKCS5_PBKDF2_HMAC derives.
    uint8_t key[32], expected[32];
    blockLoopPbkdf2(inner, outer, 1000, key);
    PKCS5_PBKDF2_HMAC(kPassword, sizeof kPassword - 1, kSalt, 32, 1000, EVP_sha256(), 32, expected);
    if (std::memcmp(key, expected, 32) != 0) {
        state.SkipWithError("the block-function loop disagrees with PKCS5_PBKDF2_HMAC");
        return;
    }
    for (auto _ : state) {
        blockLoopPbkdf2(inner, outer, kSha256Iterations, key);
        benchmark::DoNotOptimize(key);
    }
    setRate(state, kSha256Iterations);
}
#pragma GCC diagnostic pop

BENCHMARK(OpenSSL_PBKDF2_HMAC_SHA256)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", highest);
BENCHMARK(OpenSSL_PBKDF2_HMAC_SHA3_256)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", highest);
BENCHMARK(OpenSSL_SHA256_block_loop)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", highest);
#endif

} // namespace

BENCHMARK_MAIN();
