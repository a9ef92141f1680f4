// Comparison of secret-derived bytes (integrity tags, check words, digests
// over decrypted data) in time that depends on the length only, so that a
// forger cannot learn from the timing how many leading bytes were right.
#pragma once

#include <cstddef>
#include <cstdint>

namespace security {

// True when the length bytes at a and b are equal. Every byte is looked at
// whatever the earlier ones held; length 0 compares equal.
inline bool constantTimeEqual(const uint8_t* a, const uint8_t* b, size_t length) {
    // volatile keeps the compiler from turning the loop into an early exit.
    volatile uint8_t difference = 0;
    for (size_t i = 0; i < length; ++i) {
        difference = difference | static_cast<uint8_t>(a[i] ^ b[i]);
    }
    return difference == 0;
}

} // namespace security
