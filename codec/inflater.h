// Inflater: the inflate stream (RFC 1950/1951) behind deflated entries, with
// the 2048-byte buffer in which each ciphertext chunk is decrypted and the
// engine that inflates it, handing on pieces of at most 4096 bytes. One Inflater serves a whole
// decode: independent deflated entries reset it, a continuous document keeps one stream across all
// of them. The engine behind it (inflate/) is the native one, zlib or ISA-L; all hand the same
// pieces to the sink.
#pragma once

#include "inflate/inflate_engine.h"
#include "inflate/make_inflate_engine.h"
#include "inflate/zlib_inflate_engine.h"

#include <cstdint>
#include <memory>

namespace codec {

// The engine for a decode: the native one, which gives zlib's pieces and
// zlib's failures call for call; zlib itself with TESMERA_INFLATE=zlib; ISA-L
// with TESMERA_INFLATE=isa-l when the build has it and the document has
// integrity tags (a wrong output then fails the entry's tag). ISA-L is never
// the default: on damaged deflate data behind a matching tag it can end a
// decode differently from zlib (the engine differential in tests/fuzz shows how).
inflating::InflateEngineKind chooseInflateEngine(bool tagged);

// The name of the engine chooseInflateEngine(true) picks, for -version.
const char* taggedInflateEngineName();

class Inflater {
public:
    static constexpr uint32_t kInputSize = 2048;
    static constexpr uint32_t kOutputSize = inflating::kInflatePieceSize;

    // A zlib inflater. Throws std::bad_alloc when zlib cannot allocate its state.
    explicit Inflater(bool continuous = false, const inflating::ZlibAllocator& allocator = {});
    // The given engine; kIsal falls back to zlib in a build without ISA-L.
    // The engine is built when it is first needed (the first deflated entry),
    // so that a decode without one never pays for its state.
    Inflater(bool continuous, inflating::InflateEngineKind kind);
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Marks the next entry deflated. Every deflated entry after the first one
    // starts a fresh stream unless the inflater is continuous. Returns 0, or
    // the decode code for a failed reset.
    int beginDeflatedEntry();
    // Marks the next entry stored: its content bypasses inflate.
    void beginStoredEntry() { active_ = false; }

    bool active() const { return active_; }
    // Whether the current stream has reached its end, its trailer checked.
    bool streamEnded() const { return engine_ != nullptr && engine_->streamEnded(); }
    bool continuous() const { return continuous_; }
    // Deflated entries begun so far.
    uint32_t counter() const { return counter_; }
    // Builds the engine if it is not built yet (std::bad_alloc when it cannot be).
    const char* engineName();

    // The buffer a chunk is read and decrypted into before inflate(chunk, ...).
    uint8_t* input() { return input_; }
    // Inflates length bytes of the chunk at input() (see InflateEngine::inflate):
    // pieces of at most 4096 bytes go to the sink. Returns 0, -13, -8 or -16.
    int inflate(uint32_t length, inflating::InflateSink& sink);
    // The same for a chunk elsewhere; the engine reads it during the call only.
    int inflate(const uint8_t* chunk, uint32_t length, inflating::InflateSink& sink);

private:
    // False when the engine cannot be built for want of memory.
    bool ensureEngine();

    std::unique_ptr<inflating::InflateEngine> engine_;
    inflating::InflateEngineKind kind_ = inflating::InflateEngineKind::kZlib;
    bool active_ = true;
    bool continuous_;
    uint32_t counter_ = 0;
    uint8_t input_[kInputSize];
};

} // namespace codec
