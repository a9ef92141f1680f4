// MemoryWriter: the writer that collects bytes in memory, either in a buffer it
// owns and enlarges, or in a fixed buffer lent by the caller.
#pragma once

#include "codec/sv_stream.h"

#include <cstdint>

namespace codec {

class MemoryWriter final : public SVWriter {
public:
    // Growable: owns capacity bytes from malloc, enlarged on demand, freed on
    // destruction. When even that first allocation fails the writer starts
    // empty (capacity 0) and tries again on the first write.
    explicit MemoryWriter(uint32_t capacity);
    // Fixed: writes into the caller's buffer and never past capacity.
    MemoryWriter(uint8_t* buffer, uint32_t capacity)
        : data_(buffer), capacity_(capacity), growable_(false) {}
    ~MemoryWriter() override;
    MemoryWriter(const MemoryWriter&) = delete;
    MemoryWriter& operator=(const MemoryWriter&) = delete;

    // Appends all bytes, or returns false and changes nothing: a fixed writer
    // that would overflow, or an enlargement that failed (the old bytes and
    // capacity then stay as they were). A growable writer enlarges to
    // 2 x (size + length), so a run of small writes costs amortised constant time.
    bool write(const uint8_t* data, uint32_t length) override;

    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }

private:
    bool enlarge(uint32_t needed);

    uint8_t* data_;
    uint32_t capacity_;
    uint32_t size_ = 0;
    bool growable_;
};

} // namespace codec
