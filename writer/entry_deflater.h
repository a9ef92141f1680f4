// The writer's deflate stream (RFC 1950, zlib format): one stream per entry,
// or, for a continuous document, one stream whose pieces end on a sync flush
// point at each entry so the reader can finish each entry with the bytes it
// has. A continuous stream can be taken back to where an entry began, for an
// entry that turns out better stored.
#pragma once

#include "cli/progress_line.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>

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
    // level as deflateInit takes it (Z_DEFAULT_COMPRESSION or 0 to 9).
    explicit EntryDeflater(bool continuous, int level = Z_DEFAULT_COMPRESSION);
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
    z_stream stream_{};
    z_stream saved_{};
    bool continuous_;
    int level_;
    cli::ProgressLine* progress_ = nullptr;
    bool started_ = false;
    bool savedValid_ = false;
};

} // namespace writer
