// ZlibInflateEngine: zlib's own inflate (15-bit window, zlib header), called
// with Z_SYNC_FLUSH: the reference the other engines are held to.
//
// zlib is asked for as much output as a 64 KiB buffer holds, not for 4096
// bytes at a time: far fewer calls, and zlib's fast loop runs to the end of
// the chunk. The pieces handed on are still the 4096-byte cut of the chunk's
// output, and a failing chunk hands on what the 4096-byte calls would have
// (see pieceEndBeforeFailure). zlib's own Adler-32 is switched off: the
// engine sums the output with the faster Adler-32 of adler32.h and compares the
// trailer itself, at the point where zlib would.
#pragma once

#include "inflate/inflate_engine.h"

#include <zlib.h>

#include <memory>

namespace inflating {

// The memory zlib works with; the defaults are zlib's own (malloc and free).
struct ZlibAllocator {
    alloc_func allocate = Z_NULL;
    free_func release = Z_NULL;
    voidpf opaque = Z_NULL;
};

class ZlibInflateEngine final : public InflateEngine {
public:
    static constexpr uint32_t kWorkSize = 16 * kInflatePieceSize;

    // Throws std::bad_alloc when zlib cannot allocate its state. zlib takes its
    // window later, on the first inflate; failing there is kInflateOutOfMemory.
    explicit ZlibInflateEngine(const ZlibAllocator& allocator = {});
    ~ZlibInflateEngine() override;
    ZlibInflateEngine(const ZlibInflateEngine&) = delete;
    ZlibInflateEngine& operator=(const ZlibInflateEngine&) = delete;

    const char* name() const override { return "zlib"; }
    int reset() override;
    int inflate(const uint8_t* chunk, uint32_t length, InflateSink& sink) override;
    bool streamEnded() const override { return trailerChecked_; }

private:
    static voidpf allocate(voidpf engine, uInt items, uInt size);
    static void release(voidpf engine, voidpf block);
    // zlib takes its window at the end of the first call that writes without
    // reaching the stream's end. A 4096-byte call that fills its buffer never
    // reaches it, so where such a call would have come first the window is
    // taken here, and handed to zlib when it asks. False when it cannot be had.
    bool takeWindowAsSmallCallsWould();
    void startStream();
    // Sums the output and remembers the last four bytes zlib has read.
    void account(const uint8_t* readFrom, const uint8_t* output, uint32_t produced);
    bool trailerMatches() const;

    ZlibAllocator memory_;
    z_stream stream_{};
    bool windowTaken_ = false;
    voidpf reservedWindow_ = nullptr;
    // zlib checks the trailer itself where it cannot be told not to.
    bool zlibChecks_ = true;
    bool trailerChecked_ = false;
    uint32_t adler_ = 1;
    uint32_t lastRead_ = 0; // the last four bytes read, the latest lowest
    std::unique_ptr<uint8_t[]> work_;
};

// Where the pieces handed on end, counted from the chunk's first output
// byte, when zlib fails after producing `produced` bytes of the chunk's
// output. A call with a 4096-byte buffer that fills it goes on decoding until
// it must write again, so a failure found without writing is found by the
// call whose output reached it: its piece is lost. A distance reaching back
// before the stream is found only when the copy is about to be written, by
// the call that has room for it.
uint64_t pieceEndBeforeFailure(uint64_t produced, bool foundWhenWriting);

// The result for a failing zlib result: kInflateOutOfMemory for memory or
// buffer errors, kInflateDamaged for everything else.
int inflateErrorCode(int zlibResult);

} // namespace inflating
