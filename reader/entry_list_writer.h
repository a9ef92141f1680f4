// EntryListWriter: a decode writer that keeps what it is given out of the file
// system. It counts each entry's decoded bytes and records its name, kind and
// expiry, for "-list" and "-test": the document is decoded and verified in
// full, and nothing is written. For "-test" only the counts are kept, so that
// its memory does not grow with the number of entries.
#pragma once

#include "codec/sv_stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace reader {

struct ListedEntry {
    std::string name;
    uint64_t size = 0; // decoded bytes
    bool deflated = false;
    int32_t expiry = 0; // seconds since 1970; 0 or 0x7FFFFFFF: never
    // False when its compressed data ended before its deflate stream did.
    bool streamComplete = true;
};

class EntryListWriter final : public codec::SVDecodeWriter {
public:
    // keepsEntries false: no ListedEntry is kept, only the counts and the total.
    explicit EntryListWriter(bool keepsEntries = true);
    EntryListWriter(const EntryListWriter&) = delete;
    EntryListWriter& operator=(const EntryListWriter&) = delete;

    bool beginDocument(const uint8_t* preamble, uint32_t maxEntryCount) override;
    // Refuses the names the extraction refuses (empty, ".", "..", holding a
    // "/"), so that a listing succeeds exactly when an extraction would.
    bool openEntry(const char* name, const codec::SVCodecBase::EncodedHeader& header) override;
    bool closeEntry() override;
    bool endDocument() override { return true; }
    bool writesWorthAThread() const override { return false; }

    // Empty unless the entries are kept.
    const std::vector<ListedEntry>& entries() const { return entries_; }
    size_t entryCount() const { return entryCount_; }
    uint64_t totalSize() const { return totalSize_; }
    // The open entry's deflate stream stopped before its end.
    void markStreamEndedEarly();
    // Entries so marked.
    size_t unfinishedStreams() const { return unfinishedStreams_; }

private:
    // Counts the bytes of the open entry instead of storing them.
    class CountingSink final : public codec::SVWriter {
    public:
        bool write(const uint8_t* data, uint32_t length) override;
        EntryListWriter* owner = nullptr;
    };

    CountingSink counter_;
    const bool keepsEntries_;
    std::vector<ListedEntry> entries_;
    size_t entryCount_ = 0;
    uint64_t totalSize_ = 0;
    size_t unfinishedStreams_ = 0;
    size_t lastMarkedEntry_ = 0; // entryCount_ when the last mark was made
    bool entryOpen_ = false;
};

// One line per entry, "<size> <stored|deflated> <expiry|never> <name>", the
// columns aligned and the name last (it may hold spaces; every byte that is
// not printable is escaped, see escapeName), then
// "<total size> total <n> entries".
void printEntryList(const EntryListWriter& listing);
// The same as one JSON document: {"entries": [{"name", "size", "kind",
// "expiry" (UTC text, or null for never)[, "streamComplete": false]}...],
// "total": {"entries", "size"}}; "streamComplete" only for an entry whose
// compressed data ended before its deflate stream did.
void printEntryListJson(const EntryListWriter& listing);
// "OK: <n> entries, <size> bytes verified", followed by "; <k> entries
// unverified: their compressed data ended before their deflate streams did"
// when there are such entries.
void printTestVerdict(const EntryListWriter& listing);

} // namespace reader
