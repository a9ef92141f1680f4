/*
 * Forwards blocks and writes to the wrapped objects and reports their sizes to the progress
 * displays, counting a write only when it succeeded.
 */
#include "reader/progress_reader.h"

namespace reader {

const uint8_t* ProgressReader::nextBlock(uint32_t& length) {
    const uint8_t* block = inner_.nextBlock(length);
    // No block means no bytes, so length is not counted.
    if (block == nullptr) {
        return nullptr;
    }
    if (line_ != nullptr) {
        line_->advance(length);
    }
    if (feed_ != nullptr) {
        feed_->advance(length);
    }
    return block;
}

bool ProgressWriter::write(const uint8_t* data, uint32_t length) {
    const bool written = inner_.write(data, length);
    if (written && line_ != nullptr) {
        line_->addWritten(length);
    }
    return written;
}

} // namespace reader
