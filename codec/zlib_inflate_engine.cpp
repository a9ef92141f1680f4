#include "codec/zlib_inflate_engine.h"

#include "codec/decode_error.h"

#include <new>
#include <stdexcept>

namespace codec {

ZlibInflateEngine::ZlibInflateEngine(const ZlibAllocator& allocator) {
    stream_.zalloc = allocator.allocate;
    stream_.zfree = allocator.release;
    stream_.opaque = allocator.opaque;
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
}

ZlibInflateEngine::~ZlibInflateEngine() {
    inflateEnd(&stream_);
}

int ZlibInflateEngine::reset() {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    const int result = inflateReset(&stream_);
    return result == Z_OK ? kDecodeOk : inflateErrorCode(result);
}

int ZlibInflateEngine::inflate(const uint8_t* chunk, uint32_t length, uint8_t* output,
                               uint32_t outputSize, InflateSink& sink) {
    // Input is left over only after the end of the stream, where inflate keeps
    // answering Z_STREAM_END without reading it.
    if (stream_.avail_in == 0) {
        stream_.next_in = const_cast<Bytef*>(chunk);
        stream_.avail_in = length;
    }
    bool draining = false;
    for (;;) {
        stream_.next_out = output;
        stream_.avail_out = outputSize;
        const int result = ::inflate(&stream_, Z_SYNC_FLUSH);
        const uint32_t produced = outputSize - stream_.avail_out;
        // While draining, Z_BUF_ERROR only says that nothing was held back.
        const bool nothingPending = draining && result == Z_BUF_ERROR && produced == 0;
        if (nothingPending) {
            return kDecodeOk;
        }
        if (result != Z_OK && result != Z_STREAM_END) {
            return inflateErrorCode(result);
        }
        if (!sink.take(output, produced)) {
            return kErrorWrite;
        }
        const bool outputFull = produced == outputSize;
        if (!outputFull || result == Z_STREAM_END) {
            return kDecodeOk;
        }
        // A full buffer may hide output zlib could not place yet, even when all
        // input is consumed: ask again until it says nothing is pending.
        draining = stream_.avail_in == 0;
    }
}

int inflateErrorCode(int zlibResult) {
    const bool outOfResources = zlibResult == Z_MEM_ERROR || zlibResult == Z_BUF_ERROR;
    return outOfResources ? kErrorOutOfMemory : kErrorBadEntry;
}

} // namespace codec
