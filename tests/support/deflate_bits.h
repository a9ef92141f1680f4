// Hand-made deflate streams (RFC 1951): a bit writer and canonical codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// Bits written least significant first, as deflate packs them.
class BitWriter {
public:
    void bits(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            put((value >> i) & 1);
        }
    }
    // A Huffman code, most significant bit first.
    void code(uint32_t value, unsigned count) {
        for (unsigned i = count; i > 0; --i) {
            put((value >> (i - 1)) & 1);
        }
    }
    // The bytes so far, the last one padded with zeros.
    std::vector<uint8_t> finish() {
        if (used_ != 0) {
            bytes_.push_back(current_);
        }
        return bytes_;
    }

private:
    void put(uint32_t bit) {
        current_ |= static_cast<uint8_t>(bit << used_);
        if (++used_ == 8) {
            flush();
        }
    }
    // Out of line: inlined into the long stream builders, the vector's growth
    // makes GCC 12 for s390x warn of an overflow that cannot happen
    // (-Wstringop-overflow).
    __attribute__((noinline)) void flush() {
        bytes_.push_back(current_);
        current_ = 0;
        used_ = 0;
    }
    std::vector<uint8_t> bytes_;
    uint8_t current_ = 0;
    unsigned used_ = 0;
};

// Canonical codes for the lengths (0 for none; the codes of an over-subscribed
// or incomplete set as they fall).
inline std::vector<uint32_t> canonicalCodes(const std::vector<uint32_t>& lengths) {
    uint32_t counts[16] = {};
    for (const uint32_t length : lengths) {
        ++counts[length];
    }
    counts[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (uint32_t length = 1; length < 16; ++length) {
        code = (code + counts[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) {
            codes[s] = next[lengths[s]]++;
        }
    }
    return codes;
}

} // namespace test_support
