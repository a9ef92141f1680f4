// Digest throughput, ours beside OpenSSL's libcrypto on the same buffers.
//   bench_digest --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                --benchmark_report_aggregates_only=true   (one line)
// Compare bytes_per_second of Ours_<name>_max with OpenSSL_<name>_max from one
// run (the _max row is the best repetition; only its rate columns mean that).
// The label of Ours_* names the compression build this CPU runs.
#include "security/digest/compression_variants.h"
#include "security/digest/digest_imp.h"
#include "security/digest/digest_implementation.h"
#include "security/digest/keccak_digest.h"
#include "security/digest/sha1_digest.h"
#include "security/digest/sha2_digest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#if TESMERA_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// The best repetition: on a shared machine the least disturbed one. Applied
// to rates (bytes_per_second, iterations/s) it is the highest.
double highest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// Holds a whole number of 64-byte blocks, 16384 / 64 = 256, which runCompression relies on when it
// divides the length.
constexpr size_t kBufferLength = 16 * 1024;

std::vector<uint8_t> makeBuffer() {
    std::vector<uint8_t> buffer(kBufferLength);
    for (size_t i = 0; i < buffer.size(); ++i) {
        // The odd multiplier makes the bytes run through all 256 values before they repeat: 7,
        // 138, 13 and so on.
        buffer[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return buffer;
}

// Times one complete hash per iteration, so finishing the digest is part of the time although only
// the message bytes are counted. Taking the base class lets one loop serve every digest, and the
// caller constructs the object once, outside the timing.
void runOurs(benchmark::State& state, security::DigestImp& digest) {
    const std::vector<uint8_t> buffer = makeBuffer();
    // Large enough for the longest digest used here, the 64 bytes of SHA-512.
    uint8_t out[64];
    for (auto _ : state) {
        // Starts every iteration from a fresh state, so that each one hashes the same single
        // message.
        digest.reset();
        digest.update(buffer.data(), static_cast<uint32_t>(buffer.size()));
        digest.finish(out, 0);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    state.SetLabel(security::digestImplementationName());
}

void Ours_SHA1(benchmark::State& state) {
    security::SHA1Digest digest;
    runOurs(state, digest);
}
void Ours_SHA256(benchmark::State& state) {
    // The argument is the digest length in bytes, and it selects the function: 32 for SHA-256
    // here, 64 for SHA-512 below.
    security::Sha2Digest digest(32);
    runOurs(state, digest);
}
void Ours_SHA512(benchmark::State& state) {
    security::Sha2Digest digest(64);
    runOurs(state, digest);
}
void Ours_Keccak256(benchmark::State& state) {
    security::KeccakF1600Digest digest(32);
    runOurs(state, digest);
}

// The compression builds one by one over the same buffer (whole blocks, no
// padding), for the ratios between them; Ours_SHA1/Ours_SHA256 run the build
// chosen for this CPU through the digest object.
template <typename Function> void runCompression(benchmark::State& state, Function compress) {
    // The lookups give null for a build that cannot run here, so this must be tested before the
    // loop calls through the pointer.
    if (compress == nullptr) {
        state.SkipWithError("this CPU lacks the variant's instructions");
        return;
    }
    const std::vector<uint8_t> buffer = makeBuffer();
    // Eight words are the SHA-256 state; SHA-1 needs only five of them. The state starts from
    // zeros rather than the standard initial values, so the result is no real digest, but the work
    // per block is the same.
    uint32_t chaining[8] = {};
    for (auto _ : state) {
        // The last argument counts 64-byte blocks, here 256. The state carries over, so each call
        // depends on the one before.
        compress(chaining, buffer.data(), buffer.size() / 64);
        benchmark::DoNotOptimize(chaining);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

using security::detail::DigestVariant;
// The variant is turned into a function pointer before the loop starts, so the lookup is not part
// of the measured time.
void Ours_SHA256_compress(benchmark::State& state, DigestVariant variant) {
    runCompression(state, security::detail::sha256CompressFor(variant));
}
void Ours_SHA1_compress(benchmark::State& state, DigestVariant variant) {
    runCompression(state, security::detail::sha1CompressFor(variant));
}

// These rows are registered whatever the CPU is; a build it cannot run appears as a skipped row
// with a message.
BENCHMARK_CAPTURE(Ours_SHA256_compress, portable, DigestVariant::kPortable)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA256_compress, avx2, DigestVariant::kAvx2)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA256_compress, shani, DigestVariant::kShaNi)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA256_compress, armce, DigestVariant::kArmCe)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA1_compress, portable, DigestVariant::kPortable)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA1_compress, avx2, DigestVariant::kAvx2)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA1_compress, shani, DigestVariant::kShaNi)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Ours_SHA1_compress, armce, DigestVariant::kArmCe)
    ->ComputeStatistics("max", highest);
BENCHMARK(Ours_SHA1)->ComputeStatistics("max", highest);
BENCHMARK(Ours_SHA256)->ComputeStatistics("max", highest);
BENCHMARK(Ours_SHA512)->ComputeStatistics("max", highest);
BENCHMARK(Ours_Keccak256)->ComputeStatistics("max", highest);

#if TESMERA_HAVE_OPENSSL
void runOpenSsl(benchmark::State& state, const EVP_MD* md) {
    const std::vector<uint8_t> buffer = makeBuffer();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    for (auto _ : state) {
        // One context is reused and only initialised again, which mirrors the reset, update and
        // finish of runOurs and keeps the allocation out of the loop. After EVP_DigestFinal_ex the
        // context takes no more data until this call.
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, buffer.data(), buffer.size());
        EVP_DigestFinal_ex(ctx, out, &outLength);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

void OpenSSL_SHA1(benchmark::State& state) {
    runOpenSsl(state, EVP_sha1());
}
void OpenSSL_SHA256(benchmark::State& state) {
    runOpenSsl(state, EVP_sha256());
}
void OpenSSL_SHA512(benchmark::State& state) {
    runOpenSsl(state, EVP_sha512());
}
// Stands beside Ours_Keccak256, also with a 32-byte result; the two names differ, so matching rows
// by name alone does not pair them.
void OpenSSL_SHA3_256(benchmark::State& state) {
    runOpenSsl(state, EVP_sha3_256());
}

BENCHMARK(OpenSSL_SHA1)->ComputeStatistics("max", highest);
BENCHMARK(OpenSSL_SHA256)->ComputeStatistics("max", highest);
BENCHMARK(OpenSSL_SHA512)->ComputeStatistics("max", highest);
BENCHMARK(OpenSSL_SHA3_256)->ComputeStatistics("max", highest);
#endif

} // namespace

BENCHMARK_MAIN();
