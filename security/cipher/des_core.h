// The block function shared by DESCipher and TripleDESCipher: a Feistel cipher
// over the FIPS 46-3 S-boxes, P, PC-1, PC-2 and shift schedule, with this
// format's own key packing and initial and final exchange steps. It is not
// FIPS 46-3 DES and gives different output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace security::detail {

// Sixteen subkey pairs in round order: words 2i and 2i+1 are pair i+1.
using DesSchedule = std::array<uint32_t, 32>;

// Fills the schedule from the eight bytes of key; the least significant bit of
// each byte is not used (PC-1 drops it).
void desKeySchedule(const uint8_t* key, DesSchedule& schedule);

// The two data halves between the initial and the final exchange.
struct DesHalves {
    uint32_t x;
    uint32_t y;
};

DesHalves desInitialExchange(uint32_t w0, uint32_t w1);
void desFinalExchange(const DesHalves& halves, uint32_t* output);

// Sixteen rounds, y first, with the schedule's pairs in round order or reversed.
void desForwardStage(DesHalves& halves, const DesSchedule& schedule);
void desReverseStage(DesHalves& halves, const DesSchedule& schedule);

// The same stages over independent blocks (CBC decryption) round by round, so
// the look-ups of one block overlap the serial round chain of the others.
inline constexpr size_t kDesBlocksInFlight = 4;
using DesHalvesGroup = std::array<DesHalves, kDesBlocksInFlight>;
void desForwardStage(DesHalvesGroup& group, const DesSchedule& schedule);
void desReverseStage(DesHalvesGroup& group, const DesSchedule& schedule);

} // namespace security::detail
