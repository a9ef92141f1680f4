// BufferedInput: the read cursor that takes exact byte counts out of a reader
// that delivers blocks of its own choosing. It copies each byte once and
// never asks the source for more than a request needs.
#pragma once

#include "codec/sv_stream.h"

#include <cstdint>

namespace codec {

class BufferedInput {
public:
    explicit BufferedInput(SVReader* source) : source_(source) {}

    // Bytes copied; fewer than count means the source ended (every later call returns 0).
    uint32_t read(uint8_t* destination, uint32_t count);
    // The next count bytes where one block of the source holds them all
    // (taken, with no copy; valid until the next call), else null and
    // nothing taken (a used-up block is replaced by the next one first).
    const uint8_t* take(uint32_t count);

    // See SVReader::readableAhead.
    bool readableAhead() const { return source_ != nullptr && source_->readableAhead(); }

private:
    // Replaces the used-up block by the source's next one; false (and the
    // stream ended) when there is none.
    bool nextBlock();

    const uint8_t* block_ = nullptr;
    uint32_t unread_ = 0;
    bool more_ = true;
    SVReader* source_;
};

} // namespace codec
