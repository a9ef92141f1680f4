#include "inflate/zlib_inflate_engine.h"

#include "inflate/adler32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace inflating {
namespace {

// zlib's text for a distance before the start of the stream, the one failure
// it finds only when about to write.
constexpr const char* kDistanceTooFarBack = "invalid distance too far back";
// The window zlib inflates with (15 bits), which it allocates in one block.
constexpr uInt kWindowSize = 1u << 15;

} // namespace

uint64_t pieceEndBeforeFailure(uint64_t produced, bool foundWhenWriting) {
    if (foundWhenWriting) {
        return produced / kInflatePieceSize * kInflatePieceSize;
    }
    if (produced == 0) {
        return 0;
    }
    return (produced - 1) / kInflatePieceSize * kInflatePieceSize;
}

ZlibInflateEngine::ZlibInflateEngine(const ZlibAllocator& allocator)
    : memory_(allocator), work_(new uint8_t[kWorkSize]) {
    stream_.zalloc = &ZlibInflateEngine::allocate;
    stream_.zfree = &ZlibInflateEngine::release;
    stream_.opaque = this;
    // inflateInit passes the version of the zlib headers we were built with;
    // zlib accepts any 1.x caller. zlib format, 15-bit window.
    const int result = inflateInit(&stream_);
    if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (result != Z_OK) {
        // Only a zlib library that does not match its headers gets here.
        throw std::logic_error("zlib rejected inflateInit");
    }
    startStream();
}

ZlibInflateEngine::~ZlibInflateEngine() {
    inflateEnd(&stream_);
    if (reservedWindow_ != nullptr) {
        release(this, reservedWindow_);
    }
}

voidpf ZlibInflateEngine::allocate(voidpf engine, uInt items, uInt size) {
    auto* self = static_cast<ZlibInflateEngine*>(engine);
    if (self->reservedWindow_ != nullptr && items == kWindowSize && size == 1) {
        return std::exchange(self->reservedWindow_, nullptr);
    }
    const ZlibAllocator& memory = self->memory_;
    if (memory.allocate != Z_NULL) {
        return memory.allocate(memory.opaque, items, size);
    }
    return std::malloc(size_t{items} * size);
}

void ZlibInflateEngine::release(voidpf engine, voidpf block) {
    const ZlibAllocator& memory = static_cast<ZlibInflateEngine*>(engine)->memory_;
    if (memory.release != Z_NULL) {
        memory.release(memory.opaque, block);
    } else {
        std::free(block);
    }
}

bool ZlibInflateEngine::takeWindowAsSmallCallsWould() {
    if (windowTaken_) {
        return true;
    }
    const ZlibAllocator& memory = memory_;
    reservedWindow_ = memory.allocate != Z_NULL ? memory.allocate(memory.opaque, kWindowSize, 1)
                                                : std::malloc(kWindowSize);
    windowTaken_ = reservedWindow_ != nullptr;
    return windowTaken_;
}

void ZlibInflateEngine::startStream() {
    adler_ = 1;
    lastRead_ = 0;
    trailerChecked_ = false;
#if ZLIB_VERNUM >= 0x1290
    zlibChecks_ = inflateValidate(&stream_, 0) != Z_OK;
#endif
}

int ZlibInflateEngine::reset() {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    const int result = inflateReset(&stream_);
    if (result != Z_OK) {
        return inflateErrorCode(result);
    }
    startStream();
    return kInflateOk;
}

void ZlibInflateEngine::account(const uint8_t* readFrom, const uint8_t* output, uint32_t produced) {
    if (zlibChecks_) {
        return;
    }
    adler_ = adler32Update(adler_, output, produced);
    const uint8_t* readTo = stream_.next_in;
    for (const uint8_t* byte = readTo - std::min<ptrdiff_t>(readTo - readFrom, 4); byte < readTo;
         ++byte) {
        lastRead_ = (lastRead_ << 8) | *byte;
    }
}

bool ZlibInflateEngine::trailerMatches() const {
    return zlibChecks_ || lastRead_ == adler_;
}

int ZlibInflateEngine::inflate(const uint8_t* chunk, uint32_t length, InflateSink& sink) {
    // Input is left over only after the end of the stream, where inflate keeps
    // answering Z_STREAM_END without reading it.
    if (stream_.avail_in == 0) {
        stream_.next_in = const_cast<Bytef*>(chunk);
        stream_.avail_in = length;
    }
    uint8_t* const work = work_.get();
    uint64_t handedOn = 0; // of this chunk's output, before work[0]
    uint32_t filled = 0;   // bytes in work
    bool draining = false;
    for (;;) {
        const uint8_t* const readFrom = stream_.next_in;
        stream_.next_out = work + filled;
        stream_.avail_out = kWorkSize - filled;
        int result = ::inflate(&stream_, Z_SYNC_FLUSH);
        bool foundWhenWriting = false;
        const uint32_t produced = kWorkSize - filled - stream_.avail_out;
        account(readFrom, work + filled, produced);
        filled += produced;
        // zlib has taken its window now (or failed to, with Z_MEM_ERROR).
        windowTaken_ = windowTaken_ || (produced != 0 && result == Z_OK);
        // While draining, Z_BUF_ERROR only says that nothing was held back.
        if (draining && result == Z_BUF_ERROR && produced == 0) {
            result = Z_OK;
        } else if (result == Z_STREAM_END && !trailerChecked_) {
            trailerChecked_ = true;
            if (!trailerMatches()) {
                result = Z_DATA_ERROR; // found, as zlib finds it, without writing
            }
        } else if (result == Z_DATA_ERROR) {
            foundWhenWriting =
                stream_.msg != nullptr && std::strcmp(stream_.msg, kDistanceTooFarBack) == 0;
        }
        if (result != Z_OK && result != Z_STREAM_END) {
            uint64_t end = handedOn; // memory runs out on the first call that writes
            if (result == Z_BUF_ERROR) {
                end += filled; // a call that could do nothing: the earlier ones stand
            } else if (result != Z_MEM_ERROR) {
                // Never before what was handed on already (it cannot be: a full
                // call decodes up to its next write), whatever the input.
                end =
                    std::max(handedOn, pieceEndBeforeFailure(handedOn + filled, foundWhenWriting));
                // Full calls before the failing one would have taken the window.
                if (end != 0 && !takeWindowAsSmallCallsWould()) {
                    return kInflateOutOfMemory;
                }
            }
            if (!handOnPieces(work, static_cast<uint32_t>(end - handedOn), sink)) {
                return kInflateSinkRefused;
            }
            return inflateErrorCode(result);
        }
        const bool full = stream_.avail_out == 0;
        if (!full || result == Z_STREAM_END) {
            // A full call before the one that ends the stream would have taken
            // the window; the first one would have failed without it.
            if (result == Z_STREAM_END && handedOn + filled > kInflatePieceSize &&
                !takeWindowAsSmallCallsWould()) {
                return kInflateOutOfMemory;
            }
            // Every piece of the chunk, and an empty one when it gave nothing.
            if (handedOn + filled == 0) {
                return sink.take(work, 0) ? kInflateOk : kInflateSinkRefused;
            }
            return handOnPieces(work, filled, sink) ? kInflateOk : kInflateSinkRefused;
        }
        // A full call has decoded up to the next byte it could not write, so a
        // failure it did not report is found later, by a call with room to
        // write: every piece of this output stands.
        if (!handOnPieces(work, filled, sink)) {
            return kInflateSinkRefused;
        }
        handedOn += filled;
        filled = 0;
        // A full buffer may hide output zlib could not place yet, even when all
        // input is consumed: ask again until it says nothing is pending.
        draining = stream_.avail_in == 0;
    }
}

int inflateErrorCode(int zlibResult) {
    const bool outOfResources = zlibResult == Z_MEM_ERROR || zlibResult == Z_BUF_ERROR;
    return outOfResources ? kInflateOutOfMemory : kInflateDamaged;
}

} // namespace inflating
