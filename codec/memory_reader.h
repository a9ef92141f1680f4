// MemoryReader: the block-style reader over bytes in memory, 8192 bytes a block.
#pragma once

#include "codec/sv_stream.h"

#include <cstdint>

namespace codec {

class MemoryReader final : public SVReader {
public:
    static constexpr uint32_t kBlockSize = 8192;

    // With owns set the reader frees the bytes (allocated with malloc) when it
    // is destroyed or repointed; otherwise they must outlive the reader.
    MemoryReader(const uint8_t* data, uint32_t size, bool owns = false)
        : data_(data), size_(size), owns_(owns) {}
    ~MemoryReader() override;
    MemoryReader(const MemoryReader&) = delete;
    MemoryReader& operator=(const MemoryReader&) = delete;

    // Repoints the reader at borrowed bytes and starts again from their first
    // byte; bytes the reader owned until now are freed (unless they are the
    // same bytes, which it then goes on owning).
    void reset(const uint8_t* data, uint32_t size);

    // Successive blocks of up to 8192 bytes; null with length 0 once all are out.
    const uint8_t* nextBlock(uint32_t& length) override;
    bool readableAhead() const override { return true; }

private:
    void release();

    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
    bool owns_;
};

} // namespace codec
