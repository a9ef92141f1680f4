// ProgressReader: an SVReader that passes another reader's blocks through and
// tells a progress line and a progress feed how many bytes have gone by.
#pragma once

#include "cli/progress_line.h"
#include "codec/sv_stream.h"
#include "reader/progress_feed.h"

namespace reader {

using cli::ProgressLine;

class ProgressReader final : public codec::SVReader {
public:
    // All borrowed; line and feed may be null (then the reader only passes blocks on).
    ProgressReader(codec::SVReader& inner, ProgressLine* line, ProgressFeed* feed = nullptr)
        : inner_(inner), line_(line), feed_(feed) {}

    const uint8_t* nextBlock(uint32_t& length) override;
    // The line and the feed count from any thread.
    bool readableAhead() const override { return inner_.readableAhead(); }

private:
    codec::SVReader& inner_;
    ProgressLine* line_;
    ProgressFeed* feed_;
};

// ProgressWriter: a decode writer that hands everything to another one and
// tells the progress line how many bytes were written.
class ProgressWriter final : public codec::SVDecodeWriter {
public:
    // Both borrowed; line may be null.
    ProgressWriter(codec::SVDecodeWriter& inner, ProgressLine* line) : inner_(inner), line_(line) {}

    bool begin() override { return inner_.begin(); }
    bool write(const uint8_t* data, uint32_t length) override;
    bool end() override { return inner_.end(); }
    bool writesWorthAThread() const override { return inner_.writesWorthAThread(); }
    bool beginDocument(const uint8_t* preamble, uint32_t maxEntryCount) override {
        return inner_.beginDocument(preamble, maxEntryCount);
    }
    bool openEntry(const char* name, const codec::SVCodecBase::EncodedHeader& header) override {
        return inner_.openEntry(name, header);
    }
    bool closeEntry() override { return inner_.closeEntry(); }
    bool nextHeaderChecked() override { return inner_.nextHeaderChecked(); }
    bool endDocument() override { return inner_.endDocument(); }

private:
    codec::SVDecodeWriter& inner_;
    ProgressLine* line_;
};

} // namespace reader
