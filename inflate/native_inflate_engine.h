// NativeInflateEngine: our own DeflateDecoder behind the inflate
// interface, the default engine. It hands on the pieces zlib's inflate gives
// when called with a 4096-byte buffer again and again, fails where and as
// that does, and is checked against it call for call (tests/fuzz).
#pragma once

#include "inflate/deflate_decoder.h"
#include "inflate/inflate_engine.h"

namespace inflating {

class NativeInflateEngine final : public InflateEngine {
public:
    NativeInflateEngine() = default;

    const char* name() const override { return "native"; }
    int reset() override;
    int inflate(const uint8_t* chunk, uint32_t length, InflateSink& sink) override;
    bool streamEnded() const override { return decoder_.ended(); }

private:
    DeflateDecoder decoder_;
};

} // namespace inflating
