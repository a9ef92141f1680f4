// AES lookup tables, computed at compile time from the field arithmetic of
// FIPS 197 section 4 and the S-box construction of section 5.1.1.
// Words are big-endian state columns: the row-0 byte is the most significant.
#pragma once

#include <array>
#include <cstdint>

namespace security::detail {

using AesTable = std::array<uint32_t, 256>;

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (FIPS 197 4.2).
constexpr uint8_t aesMultiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((b & 1) != 0) {
            product ^= a;
        }
        const bool carry = (a & 0x80) != 0;
        a = static_cast<uint8_t>(a << 1);
        if (carry) {
            a ^= 0x1b;
        }
        b >>= 1;
    }
    return product;
}

// a^254 is the multiplicative inverse of a, and maps 0 to 0 as the S-box needs.
constexpr uint8_t aesInverse(uint8_t a) {
    uint8_t result = 1;
    uint8_t power = a;
    for (unsigned exponent = 254; exponent != 0; exponent >>= 1) {
        if ((exponent & 1) != 0) {
            result = aesMultiply(result, power);
        }
        power = aesMultiply(power, power);
    }
    return result;
}

constexpr uint8_t rotateByteLeft(uint8_t value, int shift) {
    return static_cast<uint8_t>((value << shift) | (value >> (8 - shift)));
}

constexpr std::array<uint8_t, 256> makeAesSbox() {
    std::array<uint8_t, 256> sbox{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t b = aesInverse(static_cast<uint8_t>(x));
        sbox[x] = static_cast<uint8_t>(b ^ rotateByteLeft(b, 1) ^ rotateByteLeft(b, 2) ^
                                       rotateByteLeft(b, 3) ^ rotateByteLeft(b, 4) ^ 0x63);
    }
    return sbox;
}

constexpr std::array<uint8_t, 256> invertSbox(const std::array<uint8_t, 256>& sbox) {
    std::array<uint8_t, 256> inverse{};
    for (int x = 0; x < 256; ++x) {
        inverse[sbox[x]] = static_cast<uint8_t>(x);
    }
    return inverse;
}

constexpr uint32_t packColumn(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | b3;
}

constexpr uint32_t rotateRight(uint32_t value, int shift) {
    return (value >> shift) | (value << (32 - shift));
}

inline constexpr std::array<uint8_t, 256> kAesSbox = makeAesSbox();
inline constexpr std::array<uint8_t, 256> kAesInverseSbox = invertSbox(kAesSbox);

// Entry x of table 0 is the MixColumns column of (S(x), 0, 0, 0) with SubBytes
// applied; tables 1 to 3 are the same column for rows 1 to 3 (byte rotations).
constexpr AesTable makeForwardTable(int rotation) {
    AesTable table{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = kAesSbox[x];
        const uint32_t column = packColumn(aesMultiply(s, 2), s, s, aesMultiply(s, 3));
        table[x] = rotation == 0 ? column : rotateRight(column, 8 * rotation);
    }
    return table;
}

// The same for InvSubBytes followed by InvMixColumns (FIPS 197 5.3.2, 5.3.3).
constexpr AesTable makeInverseTable(int rotation) {
    AesTable table{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = kAesInverseSbox[x];
        const uint32_t column = packColumn(aesMultiply(s, 14), aesMultiply(s, 9),
                                           aesMultiply(s, 13), aesMultiply(s, 11));
        table[x] = rotation == 0 ? column : rotateRight(column, 8 * rotation);
    }
    return table;
}

// S(x) in all four bytes, so a final round can mask out the byte it needs.
constexpr AesTable makeReplicated(const std::array<uint8_t, 256>& sbox) {
    AesTable table{};
    for (int x = 0; x < 256; ++x) {
        table[x] = 0x01010101u * sbox[x];
    }
    return table;
}

// Rcon[i] = x^(i-1) in the most significant byte (FIPS 197 5.2).
constexpr std::array<uint32_t, 10> makeRoundConstants() {
    std::array<uint32_t, 10> constants{};
    uint8_t power = 1;
    for (auto& constant : constants) {
        constant = uint32_t{power} << 24;
        power = aesMultiply(power, 2);
    }
    return constants;
}

// All tables in one object, so a round addresses them from one base register
// (position-independent code would otherwise hold one base per table).
struct alignas(64) AesTables {
    AesTable forward0 = makeForwardTable(0);
    AesTable forward1 = makeForwardTable(1);
    AesTable forward2 = makeForwardTable(2);
    AesTable forward3 = makeForwardTable(3);
    AesTable sboxWords = makeReplicated(kAesSbox);
    AesTable inverse0 = makeInverseTable(0);
    AesTable inverse1 = makeInverseTable(1);
    AesTable inverse2 = makeInverseTable(2);
    AesTable inverse3 = makeInverseTable(3);
    AesTable inverseSboxWords = makeReplicated(kAesInverseSbox);
};

inline constexpr AesTables kAesTables{};
inline constexpr std::array<uint32_t, 10> kAesRoundConstants = makeRoundConstants();

} // namespace security::detail
