// CBC decryption throughput of the document ciphers, in the decoder's way of
// use: one mode object, whole buffers decrypted in place call after call.
// With OpenSSL present, its EVP AES-CBC decryption runs on the same buffers for
// ratios. The AES benchmarks named "Table" force the portable code; the others
// use what the factory picks (see aesImplementationName, TESMERA_DISABLE_AESNI).
#include "security/cipher/aes_vanilla_cipher.h"
#include "security/cipher/cbc_cipher.h"
#include "security/cipher/cipher.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#if TESMERA_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

constexpr size_t kBufferLength = 64 * 1024;

std::vector<uint8_t> patterned(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + 31 * i);
    return bytes;
}

void decryptCbc(benchmark::State& state, std::unique_ptr<security::Cipher> mode,
                uint32_t keyLength) {
    security::BlockCipher* block = mode->blockCipher();
    block->setKeyLength(keyLength);
    const std::vector<uint8_t> key = patterned(keyLength, 7);
    block->setKey(key.data());
    const std::vector<uint8_t> iv = patterned(block->blockSize(), 99);
    mode->reset(iv.data(), block->blockSize());
    std::vector<uint8_t> buffer = patterned(kBufferLength, 1);
    for (auto _ : state) {
        mode->decrypt(buffer.data(), buffer.data(), kBufferLength);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferLength);
    const auto* aes = dynamic_cast<const security::AesVanillaCipher*>(block);
    if (aes != nullptr) {
        state.SetLabel(aes->implementation() == security::AesImplementation::aesNi ? "aes-ni"
                                                                                  : "table");
    }
}

void decryptFactoryCbc(benchmark::State& state, uint16_t cipherId, uint32_t keyLength) {
    decryptCbc(state, security::createCipher(cipherId), keyLength);
}

void decryptTableAesCbc(benchmark::State& state, uint32_t keyLength) {
    auto aes = std::make_unique<security::AesVanillaCipher>(security::AesImplementation::table);
    decryptCbc(state, std::make_unique<security::CBCCipher>(std::move(aes)), keyLength);
}

void BM_Aes128CbcDecrypt(benchmark::State& state) {
    decryptFactoryCbc(state, security::kCipherAes, 16);
}
void BM_Aes256CbcDecrypt(benchmark::State& state) {
    decryptFactoryCbc(state, security::kCipherAes, 32);
}
void BM_Aes128CbcDecryptTable(benchmark::State& state) { decryptTableAesCbc(state, 16); }
void BM_Aes256CbcDecryptTable(benchmark::State& state) { decryptTableAesCbc(state, 32); }
void BM_TripleDesCbcDecrypt(benchmark::State& state) {
    decryptFactoryCbc(state, security::kCipherTripleDes, 24);
}

BENCHMARK(BM_Aes128CbcDecrypt);
BENCHMARK(BM_Aes256CbcDecrypt);
BENCHMARK(BM_Aes128CbcDecryptTable);
BENCHMARK(BM_Aes256CbcDecryptTable);
BENCHMARK(BM_TripleDesCbcDecrypt);

#if TESMERA_HAVE_OPENSSL
// OpenSSL picks AES-NI, or its own table code when OPENSSL_ia32cap masks it:
// OPENSSL_ia32cap="~0x200020000000000" clears AES-NI (bit 57) and SSSE3 (bit 41),
// which also turns off its vector-permute AES; run ours with TESMERA_DISABLE_AESNI=1.
void decryptOpenSslCbc(benchmark::State& state, const EVP_CIPHER* cipher, uint32_t keyLength) {
    const std::vector<uint8_t> key = patterned(keyLength, 7);
    const std::vector<uint8_t> iv = patterned(16, 99);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, cipher, nullptr, key.data(), iv.data());
    EVP_CIPHER_CTX_set_padding(context, 0);
    std::vector<uint8_t> buffer = patterned(kBufferLength, 1);
    for (auto _ : state) {
        int written = 0;
        EVP_DecryptUpdate(context, buffer.data(), &written, buffer.data(),
                          static_cast<int>(kBufferLength));
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferLength);
}

void BM_OpenSslAes128CbcDecrypt(benchmark::State& state) {
    decryptOpenSslCbc(state, EVP_aes_128_cbc(), 16);
}
void BM_OpenSslAes256CbcDecrypt(benchmark::State& state) {
    decryptOpenSslCbc(state, EVP_aes_256_cbc(), 32);
}

BENCHMARK(BM_OpenSslAes128CbcDecrypt);
BENCHMARK(BM_OpenSslAes256CbcDecrypt);
#endif

} // namespace

BENCHMARK_MAIN();
