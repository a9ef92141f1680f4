// The reference the zlib engine is held to: zlib's inflate called with a
// 4096-byte output buffer again and again until the chunk is used up, zlib
// checking the Adler-32 trailer itself. Each call's output is one piece; a
// failing call's output is never handed on.
#pragma once

#include "inflate/inflate_engine.h"
#include "inflate/zlib_inflate_engine.h"

#include <zlib.h>

namespace test_support {

class StepwiseZlibEngine final : public inflating::InflateEngine {
public:
    // Throws std::bad_alloc when zlib cannot allocate its state.
    explicit StepwiseZlibEngine(const inflating::ZlibAllocator& allocator = {});
    ~StepwiseZlibEngine() override;
    StepwiseZlibEngine(const StepwiseZlibEngine&) = delete;
    StepwiseZlibEngine& operator=(const StepwiseZlibEngine&) = delete;

    const char* name() const override { return "zlib, 4096 bytes a call"; }
    int reset() override;
    int inflate(const uint8_t* chunk, uint32_t length, inflating::InflateSink& sink) override;
    bool streamEnded() const override { return ended_; }

private:
    z_stream stream_{};
    bool ended_ = false;
    uint8_t output_[inflating::kInflatePieceSize];
};

} // namespace test_support
