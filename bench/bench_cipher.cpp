// CBC decryption throughput of the document ciphers, in the decoder's way of
// use: one mode object, whole buffers decrypted in place call after call.
//   bench_cipher --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                --benchmark_report_aggregates_only=true   (one line)
// With OpenSSL present, its EVP AES-CBC decryption runs on the same buffers for
// ratios. The AES benchmarks named "Table", "AesNi", "Vaes" and "ArmCe" force that
// implementation; the others use what the factory picks (see
// aesImplementationName, TESMERA_DISABLE_VAES, TESMERA_DISABLE_AESNI).
#include "security/cipher/aes_vanilla_cipher.h"
#include "security/cipher/cbc_cipher.h"
#include "security/cipher/cipher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#if TESMERA_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// The best repetition: on a shared machine the least disturbed one. Applied
// to bytes_per_second it is the highest.
double highest(const std::vector<double>& values) {
    // Needs at least one value, since max_element returns end() for an empty vector and that must
    // not be dereferenced.
    return *std::max_element(values.begin(), values.end());
}

// A multiple of the AES block (65536 / 16 = 4096) and of the 8-byte Triple DES block, so every
// call passes whole CBC blocks.
constexpr size_t kBufferLength = 64 * 1024;

// Repeatable filler: byte i is seed + 31 * i modulo 256, so seed 7 gives 7, 38, 69. As 31 is odd,
// the sequence repeats only after 256 bytes.
std::vector<uint8_t> patterned(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + 31 * i);
    return bytes;
}

// The loop shared by all rows of our own ciphers. It owns the mode until it returns, so the raw
// block pointer taken from it can still be used for the label at the end.
void decryptCbc(benchmark::State& state, std::unique_ptr<security::Cipher> mode,
                uint32_t keyLength) {
    security::BlockCipher* block = mode->blockCipher();
    // The length goes in before the key: setKey receives only a pointer, so the cipher must
    // already know how many bytes to read.
    block->setKeyLength(keyLength);
    const std::vector<uint8_t> key = patterned(keyLength, 7);
    block->setKey(key.data());
    // Sized by the cipher itself, as the IV is one block long: 16 bytes for AES, 8 for Triple DES.
    const std::vector<uint8_t> iv = patterned(block->blockSize(), 99);
    mode->reset(iv.data(), block->blockSize());
    std::vector<uint8_t> buffer = patterned(kBufferLength, 1);
    for (auto _ : state) {
        // Source and destination are the same, so each iteration decrypts what the last one left.
        // The contents drift away from the pattern, which does no harm because only the time is
        // measured and no plaintext is compared.
        mode->decrypt(buffer.data(), buffer.data(), kBufferLength);
        benchmark::DoNotOptimize(buffer.data());
        // Makes the compiler assume that memory is read here, so the decrypted bytes must really
        // be stored in each iteration.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferLength);
    // The cast yields null for a block cipher of another class, and the row then carries no label.
    const auto* aes = dynamic_cast<const security::AesVanillaCipher*>(block);
    if (aes != nullptr) {
        const security::AesImplementation implementation = aes->implementation();
        state.SetLabel(implementation == security::AesImplementation::vaes    ? "vaes"
                       : implementation == security::AesImplementation::aesNi ? "aes-ni"
                       : implementation == security::AesImplementation::armCe ? "arm-ce"
                                                                              : "table");
    }
}

void decryptFactoryCbc(benchmark::State& state, uint16_t cipherId, uint32_t keyLength) {
    decryptCbc(state, security::createCipher(cipherId), keyLength);
}

// Builds the AES cipher directly instead of through the factory, so that the row measures the
// implementation it is named after.
void decryptForcedAesCbc(benchmark::State& state, security::AesImplementation implementation,
                         uint32_t keyLength) {
    auto aes = std::make_unique<security::AesVanillaCipher>(implementation);
    // The object may report another implementation than the one asked for; without this comparison
    // the row would show that one's speed under the wrong name. It must precede the move below,
    // which leaves aes null.
    if (aes->implementation() != implementation) {
        state.SkipWithError("this CPU lacks the implementation's instructions");
        return;
    }
    decryptCbc(state, std::make_unique<security::CBCCipher>(std::move(aes)), keyLength);
}

void decryptTableAesCbc(benchmark::State& state, uint32_t keyLength) {
    decryptForcedAesCbc(state, security::AesImplementation::table, keyLength);
}

void BM_Aes128CbcDecrypt(benchmark::State& state) {
    decryptFactoryCbc(state, security::kCipherAes, 16);
}
void BM_Aes256CbcDecrypt(benchmark::State& state) {
    decryptFactoryCbc(state, security::kCipherAes, 32);
}
void BM_Aes128CbcDecryptTable(benchmark::State& state) {
    decryptTableAesCbc(state, 16);
}
void BM_Aes256CbcDecryptTable(benchmark::State& state) {
    decryptTableAesCbc(state, 32);
}
void BM_Aes128CbcDecryptAesNi(benchmark::State& state) {
    decryptForcedAesCbc(state, security::AesImplementation::aesNi, 16);
}
void BM_Aes256CbcDecryptAesNi(benchmark::State& state) {
    decryptForcedAesCbc(state, security::AesImplementation::aesNi, 32);
}
void BM_Aes128CbcDecryptVaes(benchmark::State& state) {
    decryptForcedAesCbc(state, security::AesImplementation::vaes, 16);
}
void BM_Aes256CbcDecryptVaes(benchmark::State& state) {
    decryptForcedAesCbc(state, security::AesImplementation::vaes, 32);
}
void BM_Aes128CbcDecryptArmCe(benchmark::State& state) {
    decryptForcedAesCbc(state, security::AesImplementation::armCe, 16);
}
void BM_Aes256CbcDecryptArmCe(benchmark::State& state) {
    decryptForcedAesCbc(state, security::AesImplementation::armCe, 32);
}
void BM_TripleDesCbcDecrypt(benchmark::State& state) {
    // 24 bytes are three 8-byte DES keys.
    decryptFactoryCbc(state, security::kCipherTripleDes, 24);
}

// The statistic is applied to the time columns as well, where the largest value is the slowest
// repetition, so read only the rate column of a max row as the best one.
BENCHMARK(BM_Aes128CbcDecrypt)->ComputeStatistics("max", highest);
BENCHMARK(BM_Aes256CbcDecrypt)->ComputeStatistics("max", highest);
BENCHMARK(BM_Aes128CbcDecryptTable)->ComputeStatistics("max", highest);
BENCHMARK(BM_Aes256CbcDecryptTable)->ComputeStatistics("max", highest);
BENCHMARK(BM_Aes128CbcDecryptAesNi)->ComputeStatistics("max", highest);
BENCHMARK(BM_Aes256CbcDecryptAesNi)->ComputeStatistics("max", highest);
BENCHMARK(BM_Aes128CbcDecryptVaes)->ComputeStatistics("max", highest);
BENCHMARK(BM_Aes256CbcDecryptVaes)->ComputeStatistics("max", highest);
BENCHMARK(BM_Aes128CbcDecryptArmCe)->ComputeStatistics("max", highest);
BENCHMARK(BM_Aes256CbcDecryptArmCe)->ComputeStatistics("max", highest);
BENCHMARK(BM_TripleDesCbcDecrypt)->ComputeStatistics("max", highest);

#if TESMERA_HAVE_OPENSSL
// OpenSSL picks AES-NI, or its own table code when OPENSSL_ia32cap masks it:
// OPENSSL_ia32cap="~0x200020000000000" clears AES-NI (bit 57) and SSSE3 (bit 41),
// which also turns off its vector-permute AES; run ours with TESMERA_DISABLE_AESNI=1.
void decryptOpenSslCbc(benchmark::State& state, const EVP_CIPHER* cipher, uint32_t keyLength) {
    // Key, IV and buffer use the same seeds as decryptCbc (7, 99 and 1), so both libraries start
    // from identical data under the same key.
    const std::vector<uint8_t> key = patterned(keyLength, 7);
    const std::vector<uint8_t> iv = patterned(16, 99);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, cipher, nullptr, key.data(), iv.data());
    // With padding on, the context would hold back the last block for a final call: the first
    // update would write 65520 of the 65536 bytes. With it off, each update writes the whole
    // buffer and no final call is needed.
    EVP_CIPHER_CTX_set_padding(context, 0);
    std::vector<uint8_t> buffer = patterned(kBufferLength, 1);
    for (auto _ : state) {
        int written = 0;
        EVP_DecryptUpdate(context, buffer.data(), &written, buffer.data(),
                          static_cast<int>(kBufferLength));
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    // The context is set up once before the loop and freed after it, so neither allocation nor key
    // setup counts in the rate.
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferLength);
}

void BM_OpenSslAes128CbcDecrypt(benchmark::State& state) {
    decryptOpenSslCbc(state, EVP_aes_128_cbc(), 16);
}
void BM_OpenSslAes256CbcDecrypt(benchmark::State& state) {
    decryptOpenSslCbc(state, EVP_aes_256_cbc(), 32);
}

BENCHMARK(BM_OpenSslAes128CbcDecrypt)->ComputeStatistics("max", highest);
BENCHMARK(BM_OpenSslAes256CbcDecrypt)->ComputeStatistics("max", highest);
#endif

} // namespace

BENCHMARK_MAIN();
