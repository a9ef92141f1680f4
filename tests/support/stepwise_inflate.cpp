/*
 * Inflates zlib data through one fixed output buffer and hands each filled piece to the sink
 * before the buffer is reused. The stream state lasts from call to call until reset.
 */
#include "tests/support/stepwise_inflate.h"

#include "codec/decode_error.h"

#include <new>
#include <stdexcept>

namespace test_support {

StepwiseZlibEngine::StepwiseZlibEngine(const inflating::ZlibAllocator& allocator) {
    // inflateInit already allocates through these hooks, so they are set first.
    stream_.zalloc = allocator.allocate;
    stream_.zfree = allocator.release;
    stream_.opaque = allocator.opaque;
    const int result = inflateInit(&stream_);
    if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (result != Z_OK) {
        throw std::logic_error("zlib rejected inflateInit");
    }
}

StepwiseZlibEngine::~StepwiseZlibEngine() {
    inflateEnd(&stream_);
}

int StepwiseZlibEngine::reset() {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    ended_ = false;
    const int result = inflateReset(&stream_);
    return result == Z_OK ? codec::kDecodeOk : inflating::inflateErrorCode(result);
}

int StepwiseZlibEngine::inflate(const uint8_t* chunk, uint32_t length,
                                inflating::InflateSink& sink) {
    // New input is accepted only when the old is used up; until then chunk is ignored and reading
    // goes on from the earlier pointer.
    if (stream_.avail_in == 0) {
        stream_.next_in = const_cast<Bytef*>(chunk);
        stream_.avail_in = length;
    }
    bool draining = false;
    for (;;) {
        stream_.next_out = output_;
        stream_.avail_out = sizeof output_;
        const int result = ::inflate(&stream_, Z_SYNC_FLUSH);
        const uint32_t produced = sizeof output_ - stream_.avail_out;
        // A full buffer may hide pending output, so another round follows. If the output filled
        // exactly two buffers, the third round yields Z_BUF_ERROR and no bytes, which here means
        // done.
        if (draining && result == Z_BUF_ERROR && produced == 0) {
            return codec::kDecodeOk;
        }
        if (result != Z_OK && result != Z_STREAM_END) {
            return inflating::inflateErrorCode(result);
        }
        ended_ = ended_ || result == Z_STREAM_END;
        // The sink can be handed 0 bytes, for instance when a chunk holds only the stream header.
        if (!sink.take(output_, produced)) {
            return codec::kErrorWrite;
        }
        if (produced != sizeof output_ || result == Z_STREAM_END) {
            return codec::kDecodeOk;
        }
        draining = stream_.avail_in == 0;
    }
}

} // namespace test_support
