// AES on the ARMv8 Cryptography Extensions. Where they are built
// (TESMERA_ARM_CRYPTO) this file alone is compiled with the extension enabled
// (security/cipher/CMakeLists.txt); nothing in it runs before
// aesArmSupported() has said the processor has the instructions.
#include "security/cipher/aes_arm.h"

#if TESMERA_ARM_CRYPTO

#include "security/common/secure_wipe.h"

#include <arm_neon.h>
#include <sys/auxv.h>

namespace security::detail {
namespace {

constexpr size_t kBlocksInFlight = 8;

// A native big-endian state word of this little-endian processor sits in
// memory as its bytes reversed, and the stored CBC ciphertext is standard
// ciphertext with every group of four reversed: one reversal within each
// 32-bit lane turns both into AES byte order and back.
inline uint8x16_t loadSwapped(const void* p) {
    return vrev32q_u8(vld1q_u8(static_cast<const uint8_t*>(p)));
}

inline void storeSwapped(void* p, uint8x16_t value) {
    vst1q_u8(static_cast<uint8_t*>(p), vrev32q_u8(value));
}

template <unsigned Rounds> struct RoundKeys {
    uint8x16_t key[Rounds + 1];

    explicit RoundKeys(const uint8_t* bytes) {
        for (unsigned i = 0; i <= Rounds; ++i) {
            key[i] = vld1q_u8(bytes + 16 * i);
        }
    }
    // The copy of the schedule on the stack is key material too.
    ~RoundKeys() { secureWipe(key, sizeof key); }
    RoundKeys(const RoundKeys&) = delete;
    RoundKeys& operator=(const RoundKeys&) = delete;
};

// aese adds the round key before SubBytes and ShiftRows, so the first key
// enters the first round and the last is added on its own.
template <unsigned Rounds> inline uint8x16_t encryptOne(const RoundKeys<Rounds>& rk, uint8x16_t x) {
#pragma GCC unroll 14
    for (unsigned r = 0; r + 1 < Rounds; ++r) {
        x = vaesmcq_u8(vaeseq_u8(x, rk.key[r]));
    }
    return veorq_u8(vaeseq_u8(x, rk.key[Rounds - 1]), rk.key[Rounds]);
}

template <unsigned Rounds> inline uint8x16_t decryptOne(const RoundKeys<Rounds>& rk, uint8x16_t x) {
#pragma GCC unroll 14
    for (unsigned r = 0; r + 1 < Rounds; ++r) {
        x = vaesimcq_u8(vaesdq_u8(x, rk.key[r]));
    }
    return veorq_u8(vaesdq_u8(x, rk.key[Rounds - 1]), rk.key[Rounds]);
}

template <unsigned Rounds>
void encryptBlock(const uint8_t* roundKeys, const uint32_t* input, uint32_t* output) {
    const RoundKeys<Rounds> rk(roundKeys);
    storeSwapped(output, encryptOne(rk, loadSwapped(input)));
}

template <unsigned Rounds>
void decryptBlock(const uint8_t* roundKeys, const uint32_t* input, uint32_t* output) {
    const RoundKeys<Rounds> rk(roundKeys);
    storeSwapped(output, decryptOne(rk, loadSwapped(input)));
}

// CBC encryption: the plaintext bytes are already in AES byte order (its words
// are big-endian); the chain and the stored ciphertext are group-swapped.
template <unsigned Rounds>
void encryptChained(const uint8_t* roundKeys, const uint8_t* input, uint8_t* output,
                    size_t blockCount, uint32_t* chain) {
    const RoundKeys<Rounds> rk(roundKeys);
    uint8x16_t previous = loadSwapped(chain);
    for (size_t block = 0; block < blockCount; ++block) {
        previous = encryptOne(rk, veorq_u8(vld1q_u8(input + 16 * block), previous));
        storeSwapped(output + 16 * block, previous);
    }
    storeSwapped(chain, previous);
}

// CBC decryption on the group-swapped ciphertext, eight independent chains of
// aesd to hide its latency. All eight ciphertext blocks are loaded before any
// plaintext is stored, so the buffers may be the same.
template <unsigned Rounds>
void decryptChained(const uint8_t* roundKeys, const uint8_t* input, uint8_t* output,
                    size_t blockCount, uint32_t* chain) {
    const RoundKeys<Rounds> rk(roundKeys);
    uint8x16_t previous = loadSwapped(chain);
    size_t block = 0;
    for (; block + kBlocksInFlight <= blockCount; block += kBlocksInFlight) {
        const uint8_t* in = input + 16 * block;
        uint8x16_t c[kBlocksInFlight];
        uint8x16_t x[kBlocksInFlight];
#pragma GCC unroll 8
        for (size_t i = 0; i < kBlocksInFlight; ++i) {
            c[i] = x[i] = loadSwapped(in + 16 * i);
        }
#pragma GCC unroll 14
        for (unsigned r = 0; r + 1 < Rounds; ++r) {
#pragma GCC unroll 8
            for (size_t i = 0; i < kBlocksInFlight; ++i) {
                x[i] = vaesimcq_u8(vaesdq_u8(x[i], rk.key[r]));
            }
        }
        uint8_t* out = output + 16 * block;
#pragma GCC unroll 8
        for (size_t i = 0; i < kBlocksInFlight; ++i) {
            const uint8x16_t before = i == 0 ? previous : c[i - 1];
            const uint8x16_t last = vaesdq_u8(x[i], rk.key[Rounds - 1]);
            vst1q_u8(out + 16 * i, veorq_u8(last, veorq_u8(rk.key[Rounds], before)));
        }
        previous = c[kBlocksInFlight - 1];
    }
    for (; block < blockCount; ++block) {
        const uint8x16_t c = loadSwapped(input + 16 * block);
        vst1q_u8(output + 16 * block, veorq_u8(decryptOne(rk, c), previous));
        previous = c;
    }
    storeSwapped(chain, previous);
}

} // namespace

bool aesArmSupported() {
    return (getauxval(AT_HWCAP) & HWCAP_AES) != 0;
}

void aesArmEncryptBlock(const uint8_t* roundKeys, uint32_t rounds, const uint32_t* input,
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

void aesArmDecryptBlock(const uint8_t* roundKeys, uint32_t rounds, const uint32_t* input,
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

void aesArmEncryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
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

void aesArmDecryptChained(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* input,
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

#else // not built: never reported, the table code is used instead.

namespace security::detail {

bool aesArmSupported() {
    return false;
}
void aesArmEncryptBlock(const uint8_t*, uint32_t, const uint32_t*, uint32_t*) {}
void aesArmDecryptBlock(const uint8_t*, uint32_t, const uint32_t*, uint32_t*) {}
void aesArmEncryptChained(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint32_t*) {}
void aesArmDecryptChained(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, size_t, uint32_t*) {}

} // namespace security::detail

#endif
