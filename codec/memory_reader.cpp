/*
 * Lends out consecutive slices of one memory range without copying, moving a position forward
 * until it reaches the size.
 */
#include "codec/memory_reader.h"

#include <cstdlib>

namespace codec {

MemoryReader::~MemoryReader() {
    release();
}

void MemoryReader::release() {
    if (owns_) {
        std::free(const_cast<uint8_t*>(data_));
    }
    // Keeps a later release from freeing the same bytes twice.
    owns_ = false;
}

void MemoryReader::reset(const uint8_t* data, uint32_t size) {
    // Repointing at the bytes already held keeps their ownership.
    if (data != data_) {
        release();
    }
    data_ = data;
    size_ = size;
    position_ = 0;
}

const uint8_t* MemoryReader::nextBlock(uint32_t& length) {
    if (data_ == nullptr || position_ >= size_) {
        length = 0;
        return nullptr;
    }
    const uint32_t remaining = size_ - position_;
    // For 10000 bytes the calls give 8192, then 1808, then null.
    length = remaining < kBlockSize ? remaining : kBlockSize;
    const uint8_t* block = data_ + position_;
    position_ += length;
    return block;
}

} // namespace codec
