#include "codec/buffered_input.h"

#include <cstring>

namespace codec {

bool BufferedInput::nextBlock() {
    block_ = source_->nextBlock(unread_);
    // A null block and an empty one both end the stream: an empty block would
    // otherwise make a reader ask the source forever.
    if (block_ == nullptr || unread_ == 0) {
        block_ = nullptr;
        unread_ = 0;
        more_ = false;
        return false;
    }
    return true;
}

uint32_t BufferedInput::read(uint8_t* destination, uint32_t count) {
    if (!more_ || count == 0) {
        return 0;
    }
    if (count <= unread_) {
        std::memcpy(destination, block_, count);
        block_ += count;
        unread_ -= count;
        return count;
    }

    uint32_t total = 0;
    for (;;) {
        if (unread_ != 0) {
            std::memcpy(destination, block_, unread_);
            destination += unread_;
            total += unread_;
            count -= unread_;
        }
        if (!nextBlock()) {
            return total;
        }
        if (unread_ >= count) {
            std::memcpy(destination, block_, count);
            block_ += count;
            unread_ -= count;
            return total + count;
        }
    }
}

const uint8_t* BufferedInput::take(uint32_t count) {
    if (!more_ || count == 0) {
        return nullptr;
    }
    if (unread_ == 0 && !nextBlock()) {
        return nullptr;
    }
    if (count > unread_) {
        return nullptr;
    }
    const uint8_t* const bytes = block_;
    block_ += count;
    unread_ -= count;
    return bytes;
}

} // namespace codec
