// Hex texts and bytes for known answers and failure messages: lower-case hex
// out, either case in, spaces between groups ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using Bytes = std::vector<uint8_t>;

Bytes fromHex(std::string_view hex);
std::string toHex(const uint8_t* bytes, size_t length);
inline std::string toHex(const Bytes& bytes) {
    return toHex(bytes.data(), bytes.size());
}

inline Bytes textBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace test_support
