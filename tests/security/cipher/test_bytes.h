// Hex strings to bytes for the known-answer tables, and the 4-byte group
// reversal that turns standard CBC ciphertext into the stored form.
#pragma once

#include "tests/support/hex.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace security::test {

using test_support::Bytes;

using test_support::fromHex; // spaces are ignored, so vectors can be written in groups

inline Bytes reverseGroupsOfFour(Bytes bytes) {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

inline Bytes counting(size_t length, uint8_t first = 0) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

} // namespace security::test
