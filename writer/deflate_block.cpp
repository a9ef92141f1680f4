/*
 * Compresses one block at a time into raw deflate data, reusing a single zlib stream that is reset
 * for each block. The block's checksums are taken first, then the dictionary is set, and the
 * output grows until zlib has emitted everything.
 */
#include "writer/deflate_block.h"

#include <new>

namespace writer {
namespace {

// Raw deflate (negative window bits): the zlib header and the Adler-32
// trailer belong to the whole stream, not to a block.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

} // namespace

BlockCompressor::BlockCompressor(int level) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
}

BlockCompressor::~BlockCompressor() {
    deflateEnd(&stream_);
}

void BlockCompressor::compress(DeflateBlock& block) {
    block.failed = false;
    const uInt inputLength = static_cast<uInt>(block.input.size());
    block.adler = static_cast<uint32_t>(adler32(1, block.input.data(), inputLength));
    block.crc = static_cast<uint32_t>(crc32(0, block.input.data(), inputLength));
    // The reset drops the previous block's history but keeps the level; it must come before the
    // dictionary, which it would discard.
    deflateReset(&stream_);
    if (!block.dictionary.empty() &&
        deflateSetDictionary(&stream_, block.dictionary.data(),
                             static_cast<uInt>(block.dictionary.size())) != Z_OK) {
        block.failed = true;
        return;
    }
    const int flush = block.finish ? Z_FINISH : Z_SYNC_FLUSH;
    // The bound covers the data; a sync flush adds an empty stored block.
    block.output.resize(deflateBound(&stream_, inputLength) + 16);
    stream_.next_in = block.input.data();
    stream_.avail_in = inputLength;
    size_t produced = 0;
    for (;;) {
        stream_.next_out = block.output.data() + produced;
        stream_.avail_out = static_cast<uInt>(block.output.size() - produced);
        const int status = deflate(&stream_, flush);
        produced = block.output.size() - stream_.avail_out;
        if (status == Z_STREAM_ERROR) {
            block.failed = true;
            return;
        }
        // After a sync flush, a full output buffer may mean that more is pending, so the input
        // being used up is not enough: space must be left over too.
        const bool complete =
            block.finish ? status == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0;
        if (complete) {
            break;
        }
        // Growing may move the buffer, so next_out is worked out again from produced on each pass.
        block.output.resize(block.output.size() * 2);
    }
    block.output.resize(produced);
}

} // namespace writer
