// PBKDF2 iterations per second, ours beside OpenSSL's PKCS5_PBKDF2_HMAC.
//   bench_kdf --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//             --benchmark_report_aggregates_only=true   (one line)
// Compare the iterations/s of the _max rows (best repetition) within one run.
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
#endif

namespace {

// The best repetition: on a shared machine the least disturbed one. Applied
// to rates (bytes_per_second, iterations/s) it is the highest.
double highest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

constexpr uint32_t kIterations = 20000;
constexpr uint8_t kSalt[32] = {0x0b, 0x12, 0x19, 0x20, 0x27, 0x2e, 0x35, 0x3c,
                               0x43, 0x4a, 0x51, 0x58, 0x5f, 0x66, 0x6d, 0x74,
                               0x7b, 0x82, 0x89, 0x90, 0x97, 0x9e, 0xa5, 0xac,
                               0xb3, 0xba, 0xc1, 0xc8, 0xcf, 0xd6, 0xdd, 0xe4};
constexpr char kPassword[] = "correct horse battery staple";

void setRate(benchmark::State& state) {
    state.counters["iterations/s"] = benchmark::Counter(
        double(state.iterations()) * kIterations, benchmark::Counter::kIsRate);
}

template <typename Mac> void runOurs(benchmark::State& state) {
    uint8_t key[32];
    for (auto _ : state) {
        security::PasswordKdfAdapter<security::PbKdf2<Mac>> kdf(kSalt, 32, kIterations, 1);
        kdf.update(nullptr, 0);
        kdf.update(reinterpret_cast<const uint8_t*>(kPassword), sizeof kPassword - 1);
        kdf.derive(key, 32);
        benchmark::DoNotOptimize(key);
    }
    setRate(state);
}

void Ours_PBKDF2_HMAC_SHA256(benchmark::State& state) {
    runOurs<security::HMac<security::Sha2Digest>>(state);
}
void Ours_PBKDF2_HMAC_Keccak256(benchmark::State& state) {
    runOurs<security::HMac<security::KeccakF1600Digest>>(state);
}

BENCHMARK(Ours_PBKDF2_HMAC_SHA256)->Unit(benchmark::kMillisecond)->ComputeStatistics("max", highest);
BENCHMARK(Ours_PBKDF2_HMAC_Keccak256)->Unit(benchmark::kMillisecond)->ComputeStatistics("max", highest);

#if TESMERA_HAVE_OPENSSL
void runOpenSsl(benchmark::State& state, const EVP_MD* md) {
    uint8_t key[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(kPassword, sizeof kPassword - 1, kSalt, 32, kIterations, md, 32, key);
        benchmark::DoNotOptimize(key);
    }
    setRate(state);
}

void OpenSSL_PBKDF2_HMAC_SHA256(benchmark::State& state) { runOpenSsl(state, EVP_sha256()); }
void OpenSSL_PBKDF2_HMAC_SHA3_256(benchmark::State& state) { runOpenSsl(state, EVP_sha3_256()); }

BENCHMARK(OpenSSL_PBKDF2_HMAC_SHA256)->Unit(benchmark::kMillisecond)->ComputeStatistics("max", highest);
BENCHMARK(OpenSSL_PBKDF2_HMAC_SHA3_256)->Unit(benchmark::kMillisecond)->ComputeStatistics("max", highest);
#endif

} // namespace

BENCHMARK_MAIN();
