// IsalInflateEngine: ISA-L's isal_inflate behind the inflate interface. The
// two zlib header bytes are read here, by zlib's own rules (method 8, window
// at most 32 KiB, header check, no preset dictionary), so that a header zlib
// refuses is refused here too; ISA-L inflates the deflate data and checks the
// Adler-32 trailer after it. On damaged deflate data it can end differently
// from zlib (see tests/fuzz/engine_differential.h).
#pragma once

#include "inflate/inflate_engine.h"

#include <isa-l/igzip_lib.h>

#include <memory>

namespace inflating {

class IsalInflateEngine final : public InflateEngine {
public:
    // Throws std::bad_alloc when the state cannot be allocated.
    IsalInflateEngine();

    const char* name() const override { return "isa-l"; }
    int reset() override;
    int inflate(const uint8_t* chunk, uint32_t length, InflateSink& sink) override;
    bool streamEnded() const override;

private:
    // Takes header bytes from the input; false when the header is refused.
    bool readHeader();
    void startStream();

    std::unique_ptr<inflate_state> state_;
    uint8_t header_[2] = {};
    uint32_t headerLength_ = 0;
    bool failed_ = false;
    uint8_t output_[kInflatePieceSize];
};

} // namespace inflating
