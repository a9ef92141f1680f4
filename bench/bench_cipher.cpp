// CBC decryption throughput of the document ciphers, in the decoder's way of
// use: one mode object, whole buffers decrypted in place call after call.
#include "security/cipher/cbc_cipher.h"
#include "security/cipher/cipher.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kBufferLength = 64 * 1024;

std::vector<uint8_t> patterned(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + 31 * i);
    return bytes;
}

void decryptCbc(benchmark::State& state, uint16_t cipherId, uint32_t keyLength) {
    const std::unique_ptr<security::Cipher> mode = security::createCipher(cipherId);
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
}

void BM_Aes128CbcDecrypt(benchmark::State& state) { decryptCbc(state, security::kCipherAes, 16); }
void BM_Aes256CbcDecrypt(benchmark::State& state) { decryptCbc(state, security::kCipherAes, 32); }
void BM_TripleDesCbcDecrypt(benchmark::State& state) {
    decryptCbc(state, security::kCipherTripleDes, 24);
}

BENCHMARK(BM_Aes128CbcDecrypt);
BENCHMARK(BM_Aes256CbcDecrypt);
BENCHMARK(BM_TripleDesCbcDecrypt);

} // namespace

BENCHMARK_MAIN();
