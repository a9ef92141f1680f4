/*
 * Converts between bytes and hex text one nibble at a time, high nibble first. A character that is
 * neither a digit nor a space, or a digit left without a partner, throws std::invalid_argument, so
 * a mistyped test vector does not pass as shorter data.
 */
#include "tests/support/hex.h"

#include <stdexcept>

namespace test_support {
namespace {

uint8_t hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<uint8_t>(c - 'A' + 10);
    }
    throw std::invalid_argument(std::string("not a hex digit: ") + c);
}

} // namespace

Bytes fromHex(std::string_view hex) {
    Bytes bytes;
    // Holds the high nibble until its partner arrives; -1 means none, since 0 is a valid digit.
    int pending = -1;
    for (const char c : hex) {
        if (c == ' ') {
            continue;
        }
        if (pending < 0) {
            pending = hexDigit(c);
        } else {
            // For "4f", 4 << 4 is 64, and OR with 15 gives 79.
            bytes.push_back(static_cast<uint8_t>(pending << 4 | hexDigit(c)));
            pending = -1;
        }
    }
    if (pending >= 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    return bytes;
}

std::string toHex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

} // namespace test_support
