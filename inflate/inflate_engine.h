// InflateEngine: one zlib-format (RFC 1950) inflate stream, fed one chunk at
// a time, handing what it produces to an InflateSink in pieces of at most
// kInflatePieceSize bytes. The engines behind it (native, zlib, ISA-L) give
// the same pieces for the same input; makeInflateEngine builds one by kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inflating {

// What an engine's calls return. The values are the codes its user reports
// for them, so that a result can be passed on unchanged.
enum InflateResult : int {
    kInflateOk = 0,
    kInflateSinkRefused = -13,
    kInflateDamaged = -8,
    kInflateOutOfMemory = -16, // also zlib's "no progress possible"
};

// The longest piece an engine hands on: what a 4096-byte output buffer
// refilled call after call would hold.
constexpr uint32_t kInflatePieceSize = 4096;

// Where an engine's output goes. False refuses the piece and ends the chunk
// with kInflateSinkRefused.
class InflateSink {
public:
    virtual ~InflateSink() = default;
    virtual bool take(const uint8_t* data, uint32_t length) = 0;
};

// Hands length bytes on to the sink in pieces of kInflatePieceSize and a
// shorter last one (nothing for length 0). False when the sink refuses one.
inline bool handOnPieces(const uint8_t* data, size_t length, InflateSink& sink) {
    for (size_t at = 0; at < length; at += kInflatePieceSize) {
        const size_t left = length - at;
        if (!sink.take(data + at, static_cast<uint32_t>(
                                      left < kInflatePieceSize ? left : kInflatePieceSize))) {
            return false;
        }
    }
    return true;
}

class InflateEngine {
public:
    virtual ~InflateEngine() = default;

    // The engine's name for -version and the benches ("zlib", "isa-l").
    virtual const char* name() const = 0;
    // Starts a fresh stream; input the previous stream left unread is dropped.
    // Returns kInflateOk or the result of a failed reset.
    virtual int reset() = 0;
    // Inflates the length bytes at chunk. The pieces are those of inflate
    // called with a 4096-byte output buffer again and again until the chunk
    // is used up: full pieces, then what the last call gave (an empty piece
    // when the chunk gave nothing at all). Input still unread from the
    // previous chunk is taken first, and once the stream has ended input is
    // never read again: such a chunk gives one empty piece. The chunk must
    // stay untouched until the next call. Returns kInflateOk,
    // kInflateSinkRefused when the sink refuses a piece, kInflateDamaged for
    // a damaged stream and kInflateOutOfMemory when memory runs out;
    // a failing call hands on only the pieces that such a call sequence
    // would have handed on before its failing call.
    virtual int inflate(const uint8_t* chunk, uint32_t length, InflateSink& sink) = 0;
    // Whether the stream has reached its end, its Adler-32 trailer checked.
    // A stream whose input stopped before then decodes without a failure, as
    // zlib's inflate does; only this tells it apart.
    virtual bool streamEnded() const = 0;
};

} // namespace inflating
