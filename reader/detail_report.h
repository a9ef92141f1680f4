// Detail lines: after a failure has been reported as the front end's protocol
// fixes it, one more line on standard error, "tesmera-readerc: <object>:
// <reason>", says what failed and where. Every failure gets one (not with
// -quiet); the graphical front end's queries never do.
#pragma once

#include "codec/decode_detail.h"
#include "codec/file_decode_writer.h"

#include <string>

namespace reader {

struct DetailLine {
    std::string object;
    std::string reason;
};

class DetailReport {
public:
    explicit DetailReport(bool enabled) : enabled_(enabled) {}

    bool enabled() const { return enabled_; }
    // Prints the line when enabled, after whatever standard output holds.
    void print(const DetailLine& line) const;

private:
    bool enabled_;
};

// Writes "tesmera-readerc: <object>: <reason>" on standard error at once,
// after flushing standard output, so the two streams read in order.
void printStandardErrorLine(const std::string& object, const std::string& reason);

// What a failed decode (or document-information read) names: the entry and
// what failed in it, or the document itself. extraction is null when the
// output was no extraction writer; readableDocument false for a directory
// opened as the document.
DetailLine describeDecodeFailure(int code, const codec::DecodeDetail& detail,
                                 const codec::ExtractionFailure* extraction,
                                 const char* documentName, bool readableDocument);

// A path as a person writes it: each run of "/" shown as one ("out/" and an
// entry make "out//a.txt" on disk, shown "out/a.txt").
std::string displayPath(const std::string& path);

// "2001-09-09T01:46:40Z".
std::string formatUtc(int32_t seconds);

} // namespace reader
