/*
 * Appends bytes to one contiguous buffer, where write checks the room first and calls enlarge only
 * for a growable writer.
 */
#include "codec/memory_writer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace codec {

// Asks for at least one byte because malloc(0) may return null, which would look like a failed
// allocation.
MemoryWriter::MemoryWriter(uint32_t capacity)
    : data_(static_cast<uint8_t*>(std::malloc(capacity == 0 ? 1 : capacity))),
      capacity_(data_ == nullptr ? 0 : capacity), growable_(true) {}

MemoryWriter::~MemoryWriter() {
    if (growable_) {
        std::free(data_);
    }
}

bool MemoryWriter::enlarge(uint32_t needed) {
    // Twice the need, kept within the 32-bit size the writer reports.
    const uint64_t doubled = 2 * uint64_t{needed};
    const uint64_t limit = std::numeric_limits<uint32_t>::max();
    const uint32_t newCapacity = static_cast<uint32_t>(doubled < limit ? doubled : limit);
    // Kept apart from data_, since a failed realloc leaves the old block allocated and still in
    // use.
    void* enlarged = std::realloc(data_, newCapacity);
    if (enlarged == nullptr) {
        return false;
    }
    data_ = static_cast<uint8_t*>(enlarged);
    capacity_ = newCapacity;
    return true;
}

bool MemoryWriter::write(const uint8_t* data, uint32_t length) {
    // Summed in 64 bits so it cannot wrap. With 100 bytes held and capacity 128, writing 50 needs
    // 150 and enlarges to 300.
    const uint64_t needed = uint64_t{size_} + length;
    if (needed > capacity_) {
        const bool fits32 = needed <= std::numeric_limits<uint32_t>::max();
        if (!growable_ || !fits32 || !enlarge(static_cast<uint32_t>(needed))) {
            return false;
        }
    }
    if (length != 0) {
        std::memcpy(data_ + size_, data, length);
    }
    size_ += length;
    return true;
}

} // namespace codec
