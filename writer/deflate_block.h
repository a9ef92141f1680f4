// One block of a deflate stream cut for parallel compression, and the
// compressor that turns it into raw deflate data (RFC 1951). A block is
// compressed on its own, primed with the stream's last 32 KiB before it, and
// ends on a sync flush (byte aligned, everything emitted) unless it ends the
// stream, so blocks compressed apart concatenate into one valid stream.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace writer {

// The size blocks are cut at, and the most a preset dictionary can hold.
constexpr size_t kDeflateBlockSize = 128 * 1024;
constexpr size_t kDeflateWindowSize = 32 * 1024;

struct DeflateBlock {
    std::vector<uint8_t> dictionary; // at most kDeflateWindowSize bytes
    std::vector<uint8_t> input;
    bool finish = false; // Z_FINISH (the stream's final block), else Z_SYNC_FLUSH

    // Filled by BlockCompressor::compress.
    std::vector<uint8_t> output;
    uint32_t adler = 1; // Adler-32 of input alone
    uint32_t crc = 0;   // CRC-32 of input alone
    bool failed = false;

    bool done = false; // guarded by the worker pool that compresses it
};

class BlockCompressor {
public:
    // level as deflateInit takes it (Z_DEFAULT_COMPRESSION or 0 to 9).
    explicit BlockCompressor(int level);
    ~BlockCompressor();
    BlockCompressor(const BlockCompressor&) = delete;
    BlockCompressor& operator=(const BlockCompressor&) = delete;

    // Fills block's output, adler, crc and failed from its dictionary, input
    // and finish. Touches nothing but block and this compressor.
    void compress(DeflateBlock& block);

private:
    z_stream stream_{};
};

} // namespace writer
