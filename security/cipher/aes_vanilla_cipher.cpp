// Table-driven AES after FIPS 197: each full round is sixteen look-ups in the
// combined SubBytes/ShiftRows/MixColumns tables and the round-key XOR; the
// inverse uses the equivalent inverse cipher of section 5.3.5.
#include "security/cipher/aes_vanilla_cipher.h"

#include "security/cipher/aes_tables.h"
#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"

#include <algorithm>

namespace security {
namespace {

using namespace security::detail;

struct State {
    uint32_t c0, c1, c2, c3;
};

constexpr uint32_t row0(uint32_t w) { return w >> 24; }
constexpr uint32_t row1(uint32_t w) { return (w >> 16) & 0xff; }
constexpr uint32_t row2(uint32_t w) { return (w >> 8) & 0xff; }
constexpr uint32_t row3(uint32_t w) { return w & 0xff; }

[[gnu::always_inline]] inline State addRoundKey(const uint32_t* in, const uint32_t* rk) {
    return {in[0] ^ rk[0], in[1] ^ rk[1], in[2] ^ rk[2], in[3] ^ rk[3]};
}

// Row r of output column j comes from input column j + r (ShiftRows).
[[gnu::always_inline]] inline State forwardRound(const State& s, const uint32_t* rk) {
    return {
        kAesForward0[row0(s.c0)] ^ kAesForward1[row1(s.c1)] ^ kAesForward2[row2(s.c2)] ^
            kAesForward3[row3(s.c3)] ^ rk[0],
        kAesForward0[row0(s.c1)] ^ kAesForward1[row1(s.c2)] ^ kAesForward2[row2(s.c3)] ^
            kAesForward3[row3(s.c0)] ^ rk[1],
        kAesForward0[row0(s.c2)] ^ kAesForward1[row1(s.c3)] ^ kAesForward2[row2(s.c0)] ^
            kAesForward3[row3(s.c1)] ^ rk[2],
        kAesForward0[row0(s.c3)] ^ kAesForward1[row1(s.c0)] ^ kAesForward2[row2(s.c1)] ^
            kAesForward3[row3(s.c2)] ^ rk[3],
    };
}

[[gnu::always_inline]] inline uint32_t subShiftColumn(const AesTable& sbox, uint32_t a, uint32_t b,
                                                      uint32_t c, uint32_t d, uint32_t rk) {
    return ((sbox[row0(a)] & 0xff000000u) ^ (sbox[row1(b)] & 0x00ff0000u) ^
            (sbox[row2(c)] & 0x0000ff00u) ^ (sbox[row3(d)] & 0x000000ffu)) ^
           rk;
}

[[gnu::always_inline]] inline void forwardFinalRound(const State& s, const uint32_t* rk,
                                                     uint32_t* out) {
    const AesTable& sbox = kAesSboxWords;
    out[0] = subShiftColumn(sbox, s.c0, s.c1, s.c2, s.c3, rk[0]);
    out[1] = subShiftColumn(sbox, s.c1, s.c2, s.c3, s.c0, rk[1]);
    out[2] = subShiftColumn(sbox, s.c2, s.c3, s.c0, s.c1, rk[2]);
    out[3] = subShiftColumn(sbox, s.c3, s.c0, s.c1, s.c2, rk[3]);
}

// Row r of output column j comes from input column j - r (InvShiftRows).
[[gnu::always_inline]] inline State inverseRound(const State& s, const uint32_t* rk) {
    return {
        kAesInverse0[row0(s.c0)] ^ kAesInverse1[row1(s.c3)] ^ kAesInverse2[row2(s.c2)] ^
            kAesInverse3[row3(s.c1)] ^ rk[0],
        kAesInverse0[row0(s.c1)] ^ kAesInverse1[row1(s.c0)] ^ kAesInverse2[row2(s.c3)] ^
            kAesInverse3[row3(s.c2)] ^ rk[1],
        kAesInverse0[row0(s.c2)] ^ kAesInverse1[row1(s.c1)] ^ kAesInverse2[row2(s.c0)] ^
            kAesInverse3[row3(s.c3)] ^ rk[2],
        kAesInverse0[row0(s.c3)] ^ kAesInverse1[row1(s.c2)] ^ kAesInverse2[row2(s.c1)] ^
            kAesInverse3[row3(s.c0)] ^ rk[3],
    };
}

[[gnu::always_inline]] inline void inverseFinalRound(const State& s, const uint32_t* rk,
                                                     uint32_t* out) {
    const AesTable& sbox = kAesInverseSboxWords;
    out[0] = subShiftColumn(sbox, s.c0, s.c3, s.c2, s.c1, rk[0]);
    out[1] = subShiftColumn(sbox, s.c1, s.c0, s.c3, s.c2, rk[1]);
    out[2] = subShiftColumn(sbox, s.c2, s.c1, s.c0, s.c3, rk[2]);
    out[3] = subShiftColumn(sbox, s.c3, s.c2, s.c1, s.c0, rk[3]);
}

void encrypt128(const uint32_t* rk, const uint32_t* in, uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = forwardRound(s, rk + 4);
    s = forwardRound(s, rk + 8);
    s = forwardRound(s, rk + 12);
    s = forwardRound(s, rk + 16);
    s = forwardRound(s, rk + 20);
    s = forwardRound(s, rk + 24);
    s = forwardRound(s, rk + 28);
    s = forwardRound(s, rk + 32);
    s = forwardRound(s, rk + 36);
    forwardFinalRound(s, rk + 40, out);
}

void encrypt192(const uint32_t* rk, const uint32_t* in, uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = forwardRound(s, rk + 4);
    s = forwardRound(s, rk + 8);
    s = forwardRound(s, rk + 12);
    s = forwardRound(s, rk + 16);
    s = forwardRound(s, rk + 20);
    s = forwardRound(s, rk + 24);
    s = forwardRound(s, rk + 28);
    s = forwardRound(s, rk + 32);
    s = forwardRound(s, rk + 36);
    s = forwardRound(s, rk + 40);
    s = forwardRound(s, rk + 44);
    forwardFinalRound(s, rk + 48, out);
}

void encrypt256(const uint32_t* rk, const uint32_t* in, uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = forwardRound(s, rk + 4);
    s = forwardRound(s, rk + 8);
    s = forwardRound(s, rk + 12);
    s = forwardRound(s, rk + 16);
    s = forwardRound(s, rk + 20);
    s = forwardRound(s, rk + 24);
    s = forwardRound(s, rk + 28);
    s = forwardRound(s, rk + 32);
    s = forwardRound(s, rk + 36);
    s = forwardRound(s, rk + 40);
    s = forwardRound(s, rk + 44);
    s = forwardRound(s, rk + 48);
    s = forwardRound(s, rk + 52);
    forwardFinalRound(s, rk + 56, out);
}

void decrypt128(const uint32_t* rk, const uint32_t* in, uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = inverseRound(s, rk + 4);
    s = inverseRound(s, rk + 8);
    s = inverseRound(s, rk + 12);
    s = inverseRound(s, rk + 16);
    s = inverseRound(s, rk + 20);
    s = inverseRound(s, rk + 24);
    s = inverseRound(s, rk + 28);
    s = inverseRound(s, rk + 32);
    s = inverseRound(s, rk + 36);
    inverseFinalRound(s, rk + 40, out);
}

void decrypt192(const uint32_t* rk, const uint32_t* in, uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = inverseRound(s, rk + 4);
    s = inverseRound(s, rk + 8);
    s = inverseRound(s, rk + 12);
    s = inverseRound(s, rk + 16);
    s = inverseRound(s, rk + 20);
    s = inverseRound(s, rk + 24);
    s = inverseRound(s, rk + 28);
    s = inverseRound(s, rk + 32);
    s = inverseRound(s, rk + 36);
    s = inverseRound(s, rk + 40);
    s = inverseRound(s, rk + 44);
    inverseFinalRound(s, rk + 48, out);
}

void decrypt256(const uint32_t* rk, const uint32_t* in, uint32_t* out) {
    State s = addRoundKey(in, rk);
    s = inverseRound(s, rk + 4);
    s = inverseRound(s, rk + 8);
    s = inverseRound(s, rk + 12);
    s = inverseRound(s, rk + 16);
    s = inverseRound(s, rk + 20);
    s = inverseRound(s, rk + 24);
    s = inverseRound(s, rk + 28);
    s = inverseRound(s, rk + 32);
    s = inverseRound(s, rk + 36);
    s = inverseRound(s, rk + 40);
    s = inverseRound(s, rk + 44);
    s = inverseRound(s, rk + 48);
    s = inverseRound(s, rk + 52);
    inverseFinalRound(s, rk + 56, out);
}

using BlockFunction = void (*)(const uint32_t*, const uint32_t*, uint32_t*);

BlockFunction encryptionFor(uint32_t rounds) {
    switch (rounds) {
    case 10: return encrypt128;
    case 12: return encrypt192;
    case 14: return encrypt256;
    default: return nullptr;
    }
}

BlockFunction decryptionFor(uint32_t rounds) {
    switch (rounds) {
    case 10: return decrypt128;
    case 12: return decrypt192;
    case 14: return decrypt256;
    default: return nullptr;
    }
}

// FIPS 197 5.2: 16, 24 and 32 key bytes give 10, 12 and 14 rounds; other
// lengths have none.
uint32_t roundsForKeyBits(uint32_t keyBits) {
    switch (keyBits) {
    case 128: return 10;
    case 192: return 12;
    case 256: return 14;
    default: return 0;
    }
}

uint32_t subWord(uint32_t w) {
    return (kAesSboxWords[row0(w)] & 0xff000000u) ^ (kAesSboxWords[row1(w)] & 0x00ff0000u) ^
           (kAesSboxWords[row2(w)] & 0x0000ff00u) ^ (kAesSboxWords[row3(w)] & 0x000000ffu);
}

uint32_t rotWord(uint32_t w) { return (w << 8) | (w >> 24); }

// InvMixColumns of one column, through the inverse tables: Td[S(x)] is
// InvMixColumns of x alone, since InvSubBytes undoes the S.
uint32_t invMixColumn(uint32_t w) {
    return kAesInverse0[kAesSboxWords[row0(w)] & 0xff] ^ kAesInverse1[kAesSboxWords[row1(w)] & 0xff] ^
           kAesInverse2[kAesSboxWords[row2(w)] & 0xff] ^ kAesInverse3[kAesSboxWords[row3(w)] & 0xff];
}

} // namespace

AesVanillaCipher::~AesVanillaCipher() {
    secureWipe(rawKey_, sizeof rawKey_);
    secureWipe(roundKeys_, sizeof roundKeys_);
}

void AesVanillaCipher::setKey(const uint8_t* key) {
    secureWipe(rawKey_, sizeof rawKey_);
    const uint32_t length = std::min<uint32_t>(keyLength(), sizeof rawKey_);
    std::copy_n(key, length, rawKey_);
    keyBitLength_ = 8 * length;
    rounds_ = 0;
    schedule_ = Schedule::none;
}

void AesVanillaCipher::reset() { schedule_ = Schedule::none; }

// FIPS 197 5.2 KeyExpansion over keyBitLength / 32 big-endian key words.
void AesVanillaCipher::buildEncryptionSchedule() {
    rounds_ = roundsForKeyBits(keyBitLength_);
    if (rounds_ == 0) {
        return;
    }
    const uint32_t keyWords = keyBitLength_ / 32;
    const uint32_t totalWords = 4 * (rounds_ + 1);
    for (uint32_t i = 0; i < keyWords; ++i) {
        roundKeys_[i] = loadBigEndian32(rawKey_ + 4 * i);
    }
    for (uint32_t i = keyWords; i < totalWords; ++i) {
        uint32_t temp = roundKeys_[i - 1];
        if (i % keyWords == 0) {
            temp = subWord(rotWord(temp)) ^ kAesRoundConstants[i / keyWords - 1];
        } else if (keyWords > 6 && i % keyWords == 4) {
            temp = subWord(temp);
        }
        roundKeys_[i] = roundKeys_[i - keyWords] ^ temp;
    }
}

// FIPS 197 5.3.5: the round keys in reverse order, InvMixColumns applied to
// all but the first and the last.
void AesVanillaCipher::buildDecryptionSchedule() {
    buildEncryptionSchedule();
    if (rounds_ == 0) {
        return;
    }
    for (uint32_t front = 0, back = 4 * rounds_; front < back; front += 4, back -= 4) {
        for (uint32_t j = 0; j < 4; ++j) {
            std::swap(roundKeys_[front + j], roundKeys_[back + j]);
        }
    }
    for (uint32_t i = 4; i < 4 * rounds_; ++i) {
        roundKeys_[i] = invMixColumn(roundKeys_[i]);
    }
}

void AesVanillaCipher::prepare(Schedule direction) {
    if (schedule_ == direction) {
        return;
    }
    if (direction == Schedule::encryption) {
        buildEncryptionSchedule();
    } else {
        buildDecryptionSchedule();
    }
    schedule_ = direction;
}

void AesVanillaCipher::encryptBlock(const uint32_t* input, uint32_t* output) {
    prepare(Schedule::encryption);
    if (rounds_ == 0) {
        std::copy_n(input, 4, output);
        return;
    }
    encryptionFor(rounds_)(roundKeys_, input, output);
}

void AesVanillaCipher::decryptBlock(const uint32_t* input, uint32_t* output) {
    prepare(Schedule::decryption);
    if (rounds_ == 0) {
        std::copy_n(input, 4, output);
        return;
    }
    decryptionFor(rounds_)(roundKeys_, input, output);
}

} // namespace security
