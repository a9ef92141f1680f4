// Hex strings to bytes for the known-answer tables, and the 4-byte group
// reversal that turns standard CBC ciphertext into the stored form.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace security::test {

using Bytes = std::vector<uint8_t>;

inline uint8_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return static_cast<uint8_t>(c - 'A' + 10);
}

// Spaces are ignored, so vectors can be written in groups.
inline Bytes fromHex(std::string_view hex) {
    Bytes bytes;
    int pending = -1;
    for (const char c : hex) {
        if (c == ' ') continue;
        if (pending < 0) {
            pending = hexDigit(c);
        } else {
            bytes.push_back(static_cast<uint8_t>(pending << 4 | hexDigit(c)));
            pending = -1;
        }
    }
    return bytes;
}

inline Bytes reverseGroupsOfFour(Bytes bytes) {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

inline Bytes counting(size_t length, uint8_t first = 0) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

} // namespace security::test
