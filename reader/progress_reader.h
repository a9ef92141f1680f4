// ProgressReader: an SVReader that passes another reader's blocks through and
// tells a progress line how many bytes have gone by.
#pragma once

#include "codec/sv_stream.h"
#include "reader/progress_line.h"

namespace reader {

class ProgressReader final : public codec::SVReader {
public:
    // Both borrowed; line may be null (then the reader only passes blocks on).
    ProgressReader(codec::SVReader& inner, ProgressLine* line) : inner_(inner), line_(line) {}

    const uint8_t* nextBlock(uint32_t& length) override;

private:
    codec::SVReader& inner_;
    ProgressLine* line_;
};

} // namespace reader
