/*
 * Expands an eight-byte key into subkey pairs and runs them over the two 32-bit halves of a block.
 * A caller builds the schedule once; each block then goes through the initial exchange, one or
 * more stages and the final exchange, with the halves carried in DesHalves. The stages only read
 * the schedule, and the forward and reverse ones differ just in the order of its pairs.
 */
#include "security/cipher/des_core.h"

#include "security/cipher/des_tables.h"
#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"

namespace security::detail {
namespace {

// The shift must be 1 to 31, since 0 would shift left by 32, which is undefined.
constexpr uint32_t rotateRight(uint32_t value, int shift) {
    return (value >> shift) | (value << (32 - shift));
}

// The mask drops what moves past bit 27: 0x08000000 rotated by 1 gives 0x00000001.
constexpr uint32_t rotate28Left(uint32_t value, int shift) {
    return ((value << shift) | (value >> (28 - shift))) & 0x0fffffffu;
}

// t = ((a >> s) ^ b) & m; b ^= t; a ^= t << s.
inline void exchange(uint32_t& a, uint32_t& b, int shift, uint32_t mask) {
    // Swaps the masked bits of b with the bits of a that lie shift places higher. With a = 0x10, b
    // = 0, shift 4 and mask 0x0f, t is 1, so b becomes 1 and a becomes 0. The same call again
    // restores both.
    const uint32_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// Each table is indexed by six bits, the odd ones from the rotated half and the even ones from the
// unrotated half. The tables set disjoint output bits because P scatters a different nibble for
// each, so XOR simply assembles the result.
inline uint32_t roundFunction(uint32_t z, const uint32_t* pair) {
    const uint32_t u = rotateRight(z, 4) ^ pair[0];
    const uint32_t v = z ^ pair[1];
    return kDesSp7[u & 63] ^ kDesSp5[(u >> 8) & 63] ^ kDesSp3[(u >> 16) & 63] ^
           kDesSp1[(u >> 24) & 63] ^ kDesSp8[v & 63] ^ kDesSp6[(v >> 8) & 63] ^
           kDesSp4[(v >> 16) & 63] ^ kDesSp2[(v >> 24) & 63];
}

// Bit p of a value of the given width, counting from 1 at the most significant end.
constexpr uint32_t bitAt(uint64_t value, int width, int position) {
    // Position 1 of a 48-bit value is reached by a shift of 47, position 48 by a shift of 0.
    return static_cast<uint32_t>((value >> (width - position)) & 1);
}

// Round key bits in order G1.1 .. G8.6 go to these bit numbers (0 least
// significant) of the first (odd groups) and second (even groups) word.
void packRoundKey(uint64_t roundKey, uint32_t* pair) {
    uint32_t first = 0;
    uint32_t second = 0;
    for (int group = 1; group <= 8; ++group) {
        for (int j = 0; j < 6; ++j) {
            const uint32_t bit = bitAt(roundKey, 48, 6 * (group - 1) + j + 1);
            // Group 1 lands on bits 2 to 7 and group 2 on bits 6 to 11 of the other word. Only
            // group 8 needs the remainder: its last bit gives 24 + 2 + 4 + 5 = 35, which wraps to
            // 3.
            const int target = (8 * ((group - 1) / 2) + 2 + 4 * ((group - 1) % 2) + j) % 32;
            if (group % 2 == 1) {
                first |= bit << target;
            } else {
                second |= bit << target;
            }
        }
    }
    pair[0] = first;
    pair[1] = second;
}

} // namespace

// FIPS 46-3 key schedule of the key with the bytes of each 4-byte half reversed.
void desKeySchedule(const uint8_t* key, DesSchedule& schedule) {
    // Key bytes k0 to k3 become k3 k2 k1 k0 from the most significant end, and the second half
    // likewise.
    uint64_t reordered = (uint64_t{loadLittleEndian32(key)} << 32) | loadLittleEndian32(key + 4);
    uint64_t permuted = 0;
    for (int i = 0; i < 56; ++i) {
        permuted = (permuted << 1) | bitAt(reordered, 64, kDesPc1[i]);
    }
    uint32_t c = static_cast<uint32_t>(permuted >> 28) & 0x0fffffffu;
    uint32_t d = static_cast<uint32_t>(permuted) & 0x0fffffffu;
    for (int round = 0; round < 16; ++round) {
        // The rotations accumulate, so the rounds have to be derived in order.
        c = rotate28Left(c, kDesShifts[round]);
        d = rotate28Left(d, kDesShifts[round]);
        const uint64_t cd = (uint64_t{c} << 28) | d;
        uint64_t roundKey = 0;
        for (int i = 0; i < 48; ++i) {
            roundKey = (roundKey << 1) | bitAt(cd, 56, kDesPc2[i]);
        }
        packRoundKey(roundKey, schedule.data() + 2 * round);
        secureWipe(&roundKey, sizeof roundKey);
    }
    // These values hold key material, so they are cleared before the stack space is reused.
    secureWipe(&c, sizeof c);
    secureWipe(&d, sizeof d);
    secureWipe(&permuted, sizeof permuted);
    secureWipe(&reordered, sizeof reordered);
}

DesHalves desInitialExchange(uint32_t w0, uint32_t w1) {
    uint32_t l = w0;
    uint32_t r = w1;
    exchange(r, l, 4, 0x0f0f0f0fu);
    exchange(l, r, 16, 0x0000ffffu);
    exchange(r, l, 2, 0x33333333u);
    exchange(l, r, 8, 0x00ff00ffu);
    exchange(r, l, 1, 0x55555555u);
    return {l, r};
}

// Undoes desInitialExchange with the halves swapped, running the same five steps in reverse order.
// Feeding the output back through the initial exchange therefore returns the old y as x and the
// old x as y. That swap lets decryption, which also updates y first, begin by undoing the last x
// update of encryption.
void desFinalExchange(const DesHalves& halves, uint32_t* output) {
    uint32_t a = halves.x;
    uint32_t b = halves.y;
    exchange(a, b, 1, 0x55555555u);
    exchange(b, a, 8, 0x00ff00ffu);
    exchange(a, b, 2, 0x33333333u);
    exchange(b, a, 16, 0x0000ffffu);
    exchange(a, b, 4, 0x0f0f0f0fu);
    output[0] = b;
    output[1] = a;
}

// Two rounds per pass, y then x, so the odd/even rule holds across stages.
void desForwardStage(DesHalves& h, const DesSchedule& schedule) {
    const uint32_t* k = schedule.data();
    for (int pair = 0; pair < 16; pair += 2) {
        h.y ^= roundFunction(h.x, k + 2 * pair);
        h.x ^= roundFunction(h.y, k + 2 * pair + 2);
    }
}

void desReverseStage(DesHalves& h, const DesSchedule& schedule) {
    const uint32_t* k = schedule.data();
    // Starts with words 30 and 31, then 28 and 29; the last pass has pair = 1 and uses words 2 and
    // 3, then 0 and 1.
    for (int pair = 15; pair > 0; pair -= 2) {
        h.y ^= roundFunction(h.x, k + 2 * pair);
        h.x ^= roundFunction(h.y, k + 2 * pair - 2);
    }
}

void desForwardStage(DesHalvesGroup& group, const DesSchedule& schedule) {
    const uint32_t* k = schedule.data();
    for (int pair = 0; pair < 16; pair += 2) {
        // Every y must be updated before the x loop starts, because each block's x round reads its
        // own new y.
        for (DesHalves& h : group)
            h.y ^= roundFunction(h.x, k + 2 * pair);
        for (DesHalves& h : group)
            h.x ^= roundFunction(h.y, k + 2 * pair + 2);
    }
}

void desReverseStage(DesHalvesGroup& group, const DesSchedule& schedule) {
    const uint32_t* k = schedule.data();
    // Same subkey order as the single-block reverse stage, so each block gets the same result as
    // it would alone.
    for (int pair = 15; pair > 0; pair -= 2) {
        for (DesHalves& h : group)
            h.y ^= roundFunction(h.x, k + 2 * pair);
        for (DesHalves& h : group)
            h.x ^= roundFunction(h.y, k + 2 * pair - 2);
    }
}

} // namespace security::detail
