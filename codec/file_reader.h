// FileReader: the block-style reader over a FILE stream that the decoder reads
// the document through, 4096 bytes at a time.
#pragma once

#include "codec/sv_stream.h"

#include <cstdint>
#include <cstdio>

namespace codec {

class FileReader final : public SVReader {
public:
    static constexpr uint32_t kBlockSize = 4096;

    // The handle is borrowed: never closed and never sought; reading starts
    // wherever it stands. replay (borrowed, replayLength bytes, at most one
    // block) comes first: what was already read from a stream that cannot
    // be sought back.
    explicit FileReader(FILE* file, const uint8_t* replay = nullptr, uint32_t replayLength = 0);

    // Null with length 0 at end of file or on a read error; the bytes of a
    // read that raised the error indicator are dropped.
    const uint8_t* nextBlock(uint32_t& length) override;
    // A regular file only: a pipe or a terminal may keep a read waiting.
    bool readableAhead() const override { return regular_; }

private:
    uint8_t block_[kBlockSize];
    FILE* file_;
    bool regular_;
    const uint8_t* replay_;
    uint32_t replayLength_;
};

} // namespace codec
