// xorshift64*: reproducible bytes for salts, header filler, padding and test data.
#pragma once

#include "codec/document_encoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

class TestRandom {
public:
    explicit TestRandom(uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed | 1) {}
    uint8_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<uint8_t>((state_ * 0x2545F4914F6CDD1Dull) >> 56);
    }
    void fill(uint8_t* buffer, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            buffer[i] = next();
        }
    }
    // A source for the encoder; the generator must outlive it.
    codec::RandomSource source() {
        return [this](uint8_t* buffer, size_t length) { fill(buffer, length); };
    }
    std::vector<uint8_t> bytes(size_t length) {
        std::vector<uint8_t> out(length);
        fill(out.data(), length);
        return out;
    }

private:
    uint64_t state_;
};

} // namespace test_support
