// The tables of FIPS 46-3 (S-boxes, P, PC-1, PC-2, shift schedule) and the
// eight combined S-box/P tables of the Feistel round, built at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace security::detail {

using DesSbox = std::array<std::array<uint8_t, 16>, 4>;

// FIPS 46-3, "Primitive functions S1, ..., S8": four rows of sixteen columns.
inline constexpr std::array<DesSbox, 8> kDesSboxes = {{
    {{{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
      {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
      {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
      {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}}},
    {{{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
      {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
      {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
      {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}}},
    {{{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
      {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
      {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
      {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}}},
    {{{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
      {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
      {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
      {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}}},
    {{{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
      {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
      {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
      {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}}},
    {{{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
      {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
      {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
      {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}}},
    {{{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
      {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
      {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
      {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}}},
    {{{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
      {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
      {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
      {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}},
}};

// FIPS 46-3 permutation P: output position j (from 1) takes input position kDesP[j-1].
inline constexpr std::array<uint8_t, 32> kDesP = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                                  26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                                  3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Permuted choice 1: key bit positions (1 = most significant) forming C then D.
inline constexpr std::array<uint8_t, 56> kDesPc1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Permuted choice 2: positions in C||D forming the 48-bit round key.
inline constexpr std::array<uint8_t, 48> kDesPc2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations of C and D before each of the sixteen rounds.
inline constexpr std::array<uint8_t, 16> kDesShifts = {1, 1, 2, 2, 2, 2, 2, 2,
                                                       1, 2, 2, 2, 2, 2, 2, 1};

using DesSpTable = std::array<uint32_t, 64>;

// Entry x of table n: S-box n at row x5x0 and column x4x3x2x1, placed at its
// nibble of the 32-bit S-box output (position 1 the most significant bit), sent
// through P and rotated left by one bit, as the round function expects.
constexpr DesSpTable makeDesSpTable(int n) {
    DesSpTable table{};
    for (uint32_t x = 0; x < 64; ++x) {
        const uint32_t row = ((x >> 4) & 2) | (x & 1);
        const uint32_t column = (x >> 1) & 15;
        const uint32_t placed = uint32_t{kDesSboxes[n - 1][row][column]} << (32 - 4 * n);
        uint32_t permuted = 0;
        for (int j = 1; j <= 32; ++j) {
            const uint32_t bit = (placed >> (32 - kDesP[j - 1])) & 1;
            permuted |= bit << (32 - j);
        }
        table[x] = (permuted << 1) | (permuted >> 31);
    }
    return table;
}

inline constexpr DesSpTable kDesSp1 = makeDesSpTable(1);
inline constexpr DesSpTable kDesSp2 = makeDesSpTable(2);
inline constexpr DesSpTable kDesSp3 = makeDesSpTable(3);
inline constexpr DesSpTable kDesSp4 = makeDesSpTable(4);
inline constexpr DesSpTable kDesSp5 = makeDesSpTable(5);
inline constexpr DesSpTable kDesSp6 = makeDesSpTable(6);
inline constexpr DesSpTable kDesSp7 = makeDesSpTable(7);
inline constexpr DesSpTable kDesSp8 = makeDesSpTable(8);

// Every S-box row is a permutation of 0..15; a mistyped entry breaks that.
constexpr bool desSboxRowsArePermutations() {
    for (const auto& box : kDesSboxes) {
        for (const auto& row : box) {
            uint32_t seen = 0;
            for (const uint8_t value : row) {
                seen |= 1u << value;
            }
            if (seen != 0xffff) {
                return false;
            }
        }
    }
    return true;
}
static_assert(desSboxRowsArePermutations());

} // namespace security::detail
