/*
 * Turns a name of arbitrary bytes into text that fits on one line, either with C-style escapes or
 * as the inside of a JSON string. Both functions walk the bytes once: ASCII is settled byte by
 * byte, anything higher goes through utf8Sequence, which decides whether a whole sequence is
 * copied or escaped. They differ in how they write C1 controls and broken bytes.
 */
#include "reader/name_escape.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace reader {
namespace {

constexpr uint32_t kFirstC1 = 0x80;
constexpr uint32_t kLastC1 = 0x9F;
constexpr uint8_t kDelete = 0x7F;

bool isContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at text[at] (0 when it is invalid:
// a stray continuation, an overlong form, a surrogate, beyond U+10FFFF or
// cut short), and its code point.
size_t utf8Sequence(const std::string& text, size_t at, uint32_t& codePoint) {
    // Through uint8_t because char may be signed, and the range tests below need 0x80 to 0xFF as
    // positive values.
    const uint8_t lead = static_cast<uint8_t>(text[at]);
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        // The narrower range for the second byte is what rejects overlong forms after 0xE0,
        // surrogates after 0xED and, in the next branch, overlong forms after 0xF0 and values
        // beyond U+10FFFF after 0xF4.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    const uint8_t second = static_cast<uint8_t>(text[at + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const uint8_t byte = static_cast<uint8_t>(text[at + i]);
        if (!isContinuation(byte)) {
            return 0;
        }
        // Each continuation adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
        // After a failure codePoint may hold a partial value, so callers test the length first.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    return length;
}

bool isC1Control(uint32_t codePoint) {
    return codePoint >= kFirstC1 && codePoint <= kLastC1;
}

void appendHexByte(std::string& out, const char* format, uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    out += text;
}

const char* namedCEscape(uint8_t byte) {
    switch (byte) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    // The backslash is escaped as well, so a name that holds a backslash and an n stays distinct
    // from one that holds a line feed.
    case '\\':
        return "\\\\";
    default:
        return nullptr;
    }
}

const char* namedJsonEscape(uint8_t byte) {
    switch (byte) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return nullptr;
    }
}

bool isAsciiControl(uint8_t byte) {
    return byte < 0x20 || byte == kDelete;
}

} // namespace

std::string escapeName(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t byte = static_cast<uint8_t>(bytes[at]);
        if (byte < 0x80) {
            if (const char* named = namedCEscape(byte)) {
                out += named;
            } else if (isAsciiControl(byte)) {
                appendHexByte(out, "\\x%02x", byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = utf8Sequence(bytes, at, codePoint);
        // U+0085 is valid UTF-8 (C2 85) yet controls a terminal, so it becomes \xc2\x85. After a
        // broken sequence only one byte is consumed and the next is judged afresh: E2 41 gives
        // \xe2 and then A.
        if (length == 0 || isC1Control(codePoint)) {
            // Every byte of the sequence, or the one byte that breaks it.
            const size_t count = length == 0 ? 1 : length;
            for (size_t i = 0; i < count; ++i) {
                appendHexByte(out, "\\x%02x", static_cast<uint8_t>(bytes[at + i]));
            }
            at += count;
            continue;
        }
        out.append(bytes, at, length);
        at += length;
    }
    return out;
}

std::string jsonStringContents(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t byte = static_cast<uint8_t>(bytes[at]);
        if (byte < 0x80) {
            if (const char* named = namedJsonEscape(byte)) {
                out += named;
            } else if (isAsciiControl(byte)) {
                appendHexByte(out, "\\u%04x", byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = utf8Sequence(bytes, at, codePoint);
        if (length == 0) {
            // One replacement for each byte, not for each sequence: a cut-short E2 82 yields two.
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (isC1Control(codePoint)) {
            appendHexByte(out, "\\u%04x", codePoint);
        } else {
            out.append(bytes, at, length);
        }
        at += length;
    }
    return out;
}

} // namespace reader
