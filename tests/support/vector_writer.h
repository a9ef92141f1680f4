// An output stream that keeps every byte written to it.
#pragma once

#include "codec/sv_stream.h"

#include <cstdint>
#include <vector>

namespace test_support {

class VectorWriter final : public codec::SVWriter {
public:
    bool write(const uint8_t* data, uint32_t length) override {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    std::vector<uint8_t> bytes;
};

} // namespace test_support
