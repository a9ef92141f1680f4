// Random bytes from the operating system (getrandom): salts, header filler
// and content padding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace writer {

// Fills buffer completely. A writer without randomness must not go on making
// documents, so a failing source ends the process (abort, after which the
// temporary output is removed by the signal cleanup).
void fillRandom(uint8_t* buffer, size_t length);

} // namespace writer
