// The writer's deflate stream (RFC 1950, zlib format): one stream per entry,
// or, for a continuous document, one stream whose pieces end on a sync flush
// point at each entry so the reader can finish each entry with the bytes it
// has. A continuous stream can be taken back to where an entry began, for an
// entry that turns out better stored.
//
// The input is cut into blocks of kDeflateBlockSize bytes compressed apart,
// on a pool of threads when more than one is asked for (a bounded number of
// blocks in flight), and joined in order: the zlib header once, the blocks,
// and the Adler-32 of the whole stream combined from the blocks' values. The
// bytes written depend only on the input and the level, never on the number
// of threads. Where memory runs short, the deflate goes on with fewer threads
// and fewer blocks in flight, down to the calling thread alone; only when
// that one cannot have what it needs is std::bad_alloc thrown.
#pragma once

#include "cli/progress_line.h"
#include "writer/deflate_block.h"
#include "writer/deflate_workers.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

namespace writer {

struct DeflateResult {
    bool ok = false;
    bool readFailed = false; // else the output refused bytes
    uint64_t inputBytes = 0;
    uint64_t outputBytes = 0;
    uint32_t inputCrc = 0; // CRC-32 of the input, to check a later re-read
};

class EntryDeflater {
public:
    // threads 1 compresses on the calling thread and starts none.
    explicit EntryDeflater(bool continuous, unsigned threads = 1,
                           int level = Z_DEFAULT_COMPRESSION);
    ~EntryDeflater();
    EntryDeflater(const EntryDeflater&) = delete;
    EntryDeflater& operator=(const EntryDeflater&) = delete;

    // Deflates the rest of input into output. A separate stream starts afresh
    // and is finished; a continuous one goes on and is finished only when
    // endsStream is set. Remembers the stream's state first (continuous only).
    DeflateResult deflateEntry(std::FILE* input, std::FILE* output, bool endsStream);
    // Continuous only: back to the state before the last deflateEntry.
    void undoEntry();
    // Advanced by each input byte once it is deflated; null (the default): none.
    void setProgress(cli::ProgressLine* progress) { progress_ = progress; }

private:
    // What the next block of the stream depends on.
    struct StreamState {
        bool headerWritten = false;
        uint32_t adler = 1;          // of everything deflated so far
        std::vector<uint8_t> window; // the last kDeflateWindowSize bytes of it
    };

    bool shedWorker();
    template <typename Step> void withRoom(Step step);
    void compressHere(DeflateBlock& block);
    std::unique_ptr<DeflateBlock> emptyBlock();
    std::unique_ptr<DeflateBlock> readBlock(std::FILE* input, DeflateResult& result);
    void submit(std::unique_ptr<DeflateBlock> block);
    void waitForOldest();
    bool writeOldest(std::FILE* output, DeflateResult& result, uLong& crc);
    void drain();
    bool writeBytes(std::FILE* output, const uint8_t* data, size_t length, DeflateResult& result);

    bool continuous_;
    int level_;
    cli::ProgressLine* progress_ = nullptr;
    size_t maxInFlight_;
    std::unique_ptr<DeflateWorkers> workers_; // null: one thread
    // This thread's own: with one thread, or once no worker is left.
    std::unique_ptr<BlockCompressor> compressor_;
    StreamState state_;
    StreamState saved_;
    bool savedValid_ = false;
    struct InFlight {
        std::unique_ptr<DeflateBlock> block;
        bool pooled; // handed to the workers and not yet seen compressed
    };
    std::deque<InFlight> inFlight_;
    std::vector<std::unique_ptr<DeflateBlock>> spare_;
};

} // namespace writer
