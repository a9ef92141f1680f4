// InflateEngine: one zlib-format (RFC 1950) inflate stream, fed one decrypted
// chunk at a time, handing what it produces to an InflateSink in pieces of at
// most Inflater::kOutputSize bytes. The engines behind it (zlib, ISA-L) give
// the same pieces for the same input; Inflater picks one per decode.
#pragma once

#include <cstdint>

namespace codec {

// Where an engine's output goes. False refuses the piece and ends the chunk
// with -13.
class InflateSink {
public:
    virtual ~InflateSink() = default;
    virtual bool take(const uint8_t* data, uint32_t length) = 0;
};

class InflateEngine {
public:
    virtual ~InflateEngine() = default;

    // The engine's name for -version and the benches ("zlib", "isa-l").
    virtual const char* name() const = 0;
    // Starts a fresh stream; input the previous stream left unread is dropped.
    // Returns 0 or the decode code of a failed reset.
    virtual int reset() = 0;
    // Inflates the length bytes at chunk, writing each piece into output
    // (outputSize bytes) before handing it to the sink. Input still unread
    // from the previous chunk is taken first, and once the stream has ended
    // input is never read again: such a chunk gives one empty piece. The chunk
    // must stay untouched until the next call. Returns 0, -13 when the sink
    // refuses a piece, -8 for a damaged stream and -16 when memory runs out.
    virtual int inflate(const uint8_t* chunk, uint32_t length, uint8_t* output, uint32_t outputSize,
                        InflateSink& sink) = 0;
};

} // namespace codec
