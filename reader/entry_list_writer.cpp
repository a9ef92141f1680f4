/*
 * Counts the entries and bytes of a document as it is decoded, then prints them as a table, as
 * JSON or as a one-line verdict. beginDocument clears the counts, openEntry lets the counting sink
 * accept bytes, and closeEntry stops it again. The sink updates its owner's totals through a back
 * pointer. The print functions only read the result, so they belong after the decode.
 */
#include "reader/entry_list_writer.h"

#include "codec/encoded_header.h"
#include "codec/entry_name.h"
#include "codec/format_ids.h"
#include "reader/name_escape.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace reader {
namespace {

// ISO 8601 in UTC, the same on every machine that reads the listing.
void formatExpiry(int32_t expiry, char (&text)[32]) {
    // Tested before the conversion, because an expiry of 0 would otherwise be shown as a date in
    // 1970.
    if (codec::neverExpires(expiry)) {
        std::snprintf(text, sizeof text, "never");
        return;
    }
    const std::time_t time = expiry;
    struct tm parts;
    if (gmtime_r(&time, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
        std::snprintf(text, sizeof text, "%" PRId32, expiry);
    }
}

const char* kindWord(const ListedEntry& entry) {
    return entry.deflated ? "deflated" : "stored";
}

const char* entryWord(size_t count) {
    return count == 1 ? "entry" : "entries";
}

} // namespace

// The base class starts with a null sink because counter_ is not yet constructed at that point;
// the body connects it. The sink holds the address of this object, which therefore must not be
// copied.
EntryListWriter::EntryListWriter(bool keepsEntries)
    : SVDecodeWriter(nullptr), keepsEntries_(keepsEntries) {
    counter_.owner = this;
    setSink(&counter_);
}

bool EntryListWriter::beginDocument(const uint8_t* /*preamble*/, uint32_t /*maxEntryCount*/) {
    entries_.clear();
    entryCount_ = 0;
    totalSize_ = 0;
    unfinishedStreams_ = 0;
    // Without this reset, a mark on entry 1 of an earlier document would make entry 1 of the next
    // one look counted already.
    lastMarkedEntry_ = 0;
    entryOpen_ = false;
    return true;
}

bool EntryListWriter::openEntry(const char* name, const codec::SVCodecBase::EncodedHeader& header) {
    // A refusal comes before any change, so a refused entry is neither counted nor listed.
    if (!codec::isPlainFileName(name)) {
        return false;
    }
    if (keepsEntries_) {
        ListedEntry entry;
        entry.name = name;
        entry.deflated = header.getKind() == codec::kKindDeflated;
        entry.expiry = header.getExpiry();
        entries_.push_back(std::move(entry));
    }
    // Counted apart from entries_, which stays empty when entries are not kept.
    ++entryCount_;
    entryOpen_ = true;
    return true;
}

bool EntryListWriter::closeEntry() {
    entryOpen_ = false;
    return true;
}

bool EntryListWriter::CountingSink::write(const uint8_t* /*data*/, uint32_t length) {
    // Bytes outside an open entry are refused. This also ensures that entries_ has a last element
    // when back() is used below.
    if (!owner->entryOpen_) {
        return false;
    }
    if (owner->keepsEntries_) {
        owner->entries_.back().size += length;
    }
    owner->totalSize_ += length;
    return true;
}

void printEntryList(const EntryListWriter& listing) {
    for (const ListedEntry& entry : listing.entries()) {
        char expiry[32];
        formatExpiry(entry.expiry, expiry);
        std::printf("%12" PRIu64 "  %-8s  %-20s  %s\n", entry.size, kindWord(entry), expiry,
                    escapeName(entry.name).c_str());
    }
    const size_t count = listing.entryCount();
    std::printf("%12" PRIu64 "  total     %zu %s\n", listing.totalSize(), count, entryWord(count));
}

void printEntryListJson(const EntryListWriter& listing) {
    std::printf("{\n  \"entries\": [");
    // The separator goes before each entry, so no comma follows the last one. An empty list prints
    // as "[]", since the closing line break is left out too.
    const char* separator = "\n";
    for (const ListedEntry& entry : listing.entries()) {
        std::printf("%s    {\"name\": \"%s\", \"size\": %" PRIu64
                    ", \"kind\": \"%s\", \"expiry\": ",
                    separator, jsonStringContents(entry.name).c_str(), entry.size, kindWord(entry));
        if (codec::neverExpires(entry.expiry)) {
            std::printf("null");
        } else {
            char expiry[32];
            formatExpiry(entry.expiry, expiry);
            std::printf("\"%s\"", expiry);
        }
        std::printf("%s}", entry.streamComplete ? "" : ", \"streamComplete\": false");
        separator = ",\n";
    }
    std::printf("%s],\n  \"total\": {\"entries\": %zu, \"size\": %" PRIu64 "}\n}\n",
                listing.entries().empty() ? "" : "\n  ", listing.entryCount(), listing.totalSize());
}

// No error state is consulted here, so call this only after the decode has succeeded. One
// unfinished stream among three entries adds "; 1 entry unverified: its compressed data ended
// before its deflate stream did".
void printTestVerdict(const EntryListWriter& listing) {
    const size_t count = listing.entryCount();
    std::printf("OK: %zu %s, %" PRIu64 " bytes verified", count, entryWord(count),
                listing.totalSize());
    const size_t unfinished = listing.unfinishedStreams();
    if (unfinished != 0) {
        std::printf("; %zu %s unverified: %s compressed data ended before %s deflate %s did",
                    unfinished, entryWord(unfinished), unfinished == 1 ? "its" : "their",
                    unfinished == 1 ? "its" : "their", unfinished == 1 ? "stream" : "streams");
    }
    std::printf("\n");
}

void EntryListWriter::markStreamEndedEarly() {
    // entryCount_ serves as the number of the latest entry, counted from 1. On entry 2 the first
    // call stores 2 and adds one to the count; a second call finds 2 and returns.
    if (entryCount_ == 0 || lastMarkedEntry_ == entryCount_) {
        return; // no entry, or this one is counted already
    }
    lastMarkedEntry_ = entryCount_;
    ++unfinishedStreams_;
    if (keepsEntries_) {
        entries_.back().streamComplete = false;
    }
}

} // namespace reader
