// AES-NI code compiled with function-level target attributes, so the build
// needs no -maes and the same binary runs on processors without it.
#include "security/cipher/aes_ni.h"

#include "security/common/secure_wipe.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define TESMERA_AESNI_TARGET __attribute__((target("aes,ssse3,sse4.1")))

namespace security::detail {
namespace {

constexpr size_t kBlocksInFlight = 8;

// Swaps the bytes of each 32-bit group. On this little-endian processor a
// native big-endian state word sits in memory as its bytes reversed, and the
// stored CBC ciphertext is standard ciphertext with every group reversed, so
// the one shuffle turns both into AES byte order and back.
TESMERA_AESNI_TARGET inline __m128i groupSwapMask() {
    return _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
}

TESMERA_AESNI_TARGET inline __m128i loadSwapped(const void* p, __m128i mask) {
    return _mm_shuffle_epi8(_mm_loadu_si128(static_cast<const __m128i*>(p)), mask);
}

TESMERA_AESNI_TARGET inline void storeSwapped(void* p, __m128i value, __m128i mask) {
    _mm_storeu_si128(static_cast<__m128i*>(p), _mm_shuffle_epi8(value, mask));
}

template <unsigned Rounds> struct RoundKeys {
    __m128i key[Rounds + 1];

    TESMERA_AESNI_TARGET explicit RoundKeys(const uint8_t* bytes) {
        for (unsigned i = 0; i <= Rounds; ++i) {
            key[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        }
    }
    // The copy of the schedule on the stack is key material too.
    ~RoundKeys() { secureWipe(key, sizeof key); }
    RoundKeys(const RoundKeys&) = delete;
    RoundKeys& operator=(const RoundKeys&) = delete;
};

template <unsigned Rounds>
TESMERA_AESNI_TARGET inline __m128i encryptOne(const RoundKeys<Rounds>& rk, __m128i x) {
    x = _mm_xor_si128(x, rk.key[0]);
#pragma GCC unroll 14
    for (unsigned r = 1; r < Rounds; ++r) {
        x = _mm_aesenc_si128(x, rk.key[r]);
    }
    return _mm_aesenclast_si128(x, rk.key[Rounds]);
}

template <unsigned Rounds>
TESMERA_AESNI_TARGET inline __m128i decryptOne(const RoundKeys<Rounds>& rk, __m128i x) {
    x = _mm_xor_si128(x, rk.key[0]);
#pragma GCC unroll 14
    for (unsigned r = 1; r < Rounds; ++r) {
        x = _mm_aesdec_si128(x, rk.key[r]);
    }
    return _mm_aesdeclast_si128(x, rk.key[Rounds]);
}

template <unsigned Rounds>
TESMERA_AESNI_TARGET void encryptBlock(const uint8_t* roundKeys, const uint32_t* input,
                                       uint32_t* output) {
    const RoundKeys<Rounds> rk(roundKeys);
    const __m128i mask = groupSwapMask();
    storeSwapped(output, encryptOne(rk, loadSwapped(input, mask)), mask);
}

template <unsigned Rounds>
TESMERA_AESNI_TARGET void decryptBlock(const uint8_t* roundKeys, const uint32_t* input,
                                       uint32_t* output) {
    const RoundKeys<Rounds> rk(roundKeys);
    const __m128i mask = groupSwapMask();
    storeSwapped(output, decryptOne(rk, loadSwapped(input, mask)), mask);
}

// CBC encryption: the plaintext bytes are already in AES byte order (its words
// are big-endian); the chain and the stored ciphertext are group-swapped.
template <unsigned Rounds>
TESMERA_AESNI_TARGET void encryptChained(const uint8_t* roundKeys, const uint8_t* input,
                                         uint8_t* output, size_t blockCount, uint32_t* chain) {
    const RoundKeys<Rounds> rk(roundKeys);
    const __m128i mask = groupSwapMask();
    __m128i previous = loadSwapped(chain, mask);
    for (size_t block = 0; block < blockCount; ++block) {
        const __m128i plain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + 16 * block));
        previous = encryptOne(rk, _mm_xor_si128(plain, previous));
        storeSwapped(output + 16 * block, previous, mask);
    }
    storeSwapped(chain, previous, mask);
}

// Standard CBC decryption on the byte-swapped ciphertext: eight independent
// AESDEC chains hide the instruction latency. All eight ciphertext blocks are
// loaded before any plaintext is stored, so the buffers may be the same.
template <unsigned Rounds>
TESMERA_AESNI_TARGET void decryptChained(const uint8_t* roundKeys, const uint8_t* input,
                                         uint8_t* output, size_t blockCount, uint32_t* chain) {
    const RoundKeys<Rounds> rk(roundKeys);
    const __m128i mask = groupSwapMask();
    __m128i previous = loadSwapped(chain, mask);
    size_t block = 0;
    for (; block + kBlocksInFlight <= blockCount; block += kBlocksInFlight) {
        const uint8_t* in = input + 16 * block;
        __m128i c[kBlocksInFlight];
        __m128i x[kBlocksInFlight];
#pragma GCC unroll 8
        for (size_t i = 0; i < kBlocksInFlight; ++i) {
            c[i] = loadSwapped(in + 16 * i, mask);
            x[i] = _mm_xor_si128(c[i], rk.key[0]);
        }
#pragma GCC unroll 14
        for (unsigned r = 1; r < Rounds; ++r) {
#pragma GCC unroll 8
            for (size_t i = 0; i < kBlocksInFlight; ++i) {
                x[i] = _mm_aesdec_si128(x[i], rk.key[r]);
            }
        }
        uint8_t* out = output + 16 * block;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_xor_si128(_mm_aesdeclast_si128(x[0], rk.key[Rounds]), previous));
#pragma GCC unroll 8
        for (size_t i = 1; i < kBlocksInFlight; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i),
                             _mm_xor_si128(_mm_aesdeclast_si128(x[i], rk.key[Rounds]), c[i - 1]));
        }
        previous = c[kBlocksInFlight - 1];
    }
    for (; block < blockCount; ++block) {
        const __m128i c = loadSwapped(input + 16 * block, mask);
        const __m128i p = _mm_xor_si128(decryptOne(rk, c), previous);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 16 * block), p);
        previous = c;
    }
    storeSwapped(chain, previous, mask);
}

} // namespace

bool aesNiSupported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3") &&
           __builtin_cpu_supports("sse4.1");
}

void aesNiEncryptBlock(const uint8_t* roundKeys, uint32_t rounds, const uint32_t* input,
                       uint32_t* output) {
    switch (rounds) {
    case 10:
        return encryptBlock<10>(roundKeys, input, output);
    case 12:
        return encryptBlock<12>(roundKeys, input, output);
    case 14:
        return encryptBlock<14>(roundKeys, input, output);
    default:
        return;
    }
}

void aesNiDecryptBlock(const uint8_t* roundKeys, uint32_t rounds, const uint32_t* input,
                       uint32_t* output) {
    switch (rounds) {
    case 10:
        return decryptBlock<10>(roundKeys, input, output);
    case 12:
        return decryptBlock<12>(roundKeys, input, output);
    case 14:
        return decryptBlock<14>(roundKeys, input, output);
    default:
        return;
    }
}

void aesNiEncryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
                         uint8_t* output, size_t blockCount, uint32_t* chain) {
    switch (rounds) {
    case 10:
        return encryptChained<10>(roundKeys, input, output, blockCount, chain);
    case 12:
        return encryptChained<12>(roundKeys, input, output, blockCount, chain);
    case 14:
        return encryptChained<14>(roundKeys, input, output, blockCount, chain);
    default:
        return;
    }
}

void aesNiDecryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
                         uint8_t* output, size_t blockCount, uint32_t* chain) {
    switch (rounds) {
    case 10:
        return decryptChained<10>(roundKeys, input, output, blockCount, chain);
    case 12:
        return decryptChained<12>(roundKeys, input, output, blockCount, chain);
    case 14:
        return decryptChained<14>(roundKeys, input, output, blockCount, chain);
    default:
        return;
    }
}

} // namespace security::detail

#else // no x86: AES-NI never reported, the table code is used everywhere.

namespace security::detail {

bool aesNiSupported() {
    return false;
}
void aesNiEncryptBlock(const uint8_t*, uint32_t, const uint32_t*, uint32_t*) {}
void aesNiDecryptBlock(const uint8_t*, uint32_t, const uint32_t*, uint32_t*) {}
void aesNiEncryptChained(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint32_t*) {}
void aesNiDecryptChained(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint32_t*) {}

} // namespace security::detail

#endif
