/*
 * Turns the error code, stage and extraction record of a failed decode into one line that names an
 * object and a reason, and prints it on standard error. describeDecodeFailure chooses whether the
 * line is about the document or one entry, then takes the reason from entryReason, outputReason or
 * documentReason. Names and paths pass through escapeName before they join a line. The functions
 * share no state, so a line can be built first and printed or dropped later.
 */
#include "reader/detail_report.h"

#include "codec/decode_error.h"
#include "reader/name_escape.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace reader {
namespace {

using codec::DecodeStage;
using codec::ExtractionProblem;

// An error of 0 means that no system reason was recorded, and strerror(0) would add a misleading
// success text. With ENOENT, "cannot create a.txt" becomes "cannot create a.txt: No such file or
// directory".
std::string withSystemReason(const std::string& what, int error) {
    if (error == 0) {
        return what;
    }
    return what + ": " + std::strerror(error);
}

// Where the verified bytes of a file that could not go into place are.
std::string keptIn(const std::string& keptPath) {
    // The empty result lets the caller append this part without a test of its own.
    if (keptPath.empty()) {
        return "";
    }
    return "; the verified data is kept in " + escapeName(keptPath);
}

// The path is collapsed before it is escaped, so displayPath works on the real characters and not
// on escape text.
std::string extractionReason(const codec::ExtractionFailure& failure) {
    const std::string path = escapeName(displayPath(failure.path));
    switch (failure.problem) {
    case ExtractionProblem::refusedName:
        return "refused name (empty, \".\", \"..\" or holding \"/\")";
    case ExtractionProblem::pathTooLong:
        return "path longer than 1023 characters: " + path;
    case ExtractionProblem::exists:
        return "will not replace the existing " + path + " (-nooverwrite)";
    case ExtractionProblem::notRegularFile:
        return path + " exists and is not a regular file";
    case ExtractionProblem::create:
        return withSystemReason("cannot create " + path, failure.error);
    case ExtractionProblem::write:
        return withSystemReason("cannot write " + path, failure.error);
    case ExtractionProblem::close:
        return withSystemReason("cannot finish writing " + path, failure.error);
    // The system's reason comes directly after the path it concerns, and the place of the kept
    // data comes last.
    case ExtractionProblem::rename:
        return withSystemReason("cannot rename the verified file into place as " + path,
                                failure.error) +
               keptIn(failure.keptPath);
    case ExtractionProblem::ownDocument:
        return path + " is the document being read";
    case ExtractionProblem::none:
        break;
    }
    return "the output refused the entry";
}

// An absent record, or one with no problem set, leaves the entry's name as the reported cause.
// EntryListWriter::openEntry, for one, refuses an entry on its name alone.
std::string outputReason(const codec::ExtractionFailure* extraction) {
    if (extraction != nullptr && extraction->problem != ExtractionProblem::none) {
        return extractionReason(*extraction);
    }
    return "refused name (empty, \".\", \"..\" or holding \"/\")";
}

// The stage selects the text. The code matters only at the header stage, and extraction only at
// the four output stages, so it may be null.
std::string entryReason(int code, const codec::DecodeDetail& detail,
                        const codec::ExtractionFailure* extraction) {
    switch (detail.stage) {
    case DecodeStage::header:
        if (code == codec::kErrorWrongCredentials) {
            return "wrong user name or password (the first header does not check)";
        }
        return "header check failed";
    case DecodeStage::name:
        return "the entry's name cannot be read";
    case DecodeStage::expired:
        return "expired at " + formatUtc(detail.expiry);
    case DecodeStage::kind:
        return "unknown entry kind";
    case DecodeStage::inflate:
        return "inflate error (damaged deflate data)";
    case DecodeStage::memory:
        return "inflate ran out of memory";
    case DecodeStage::truncated:
        if (detail.entryIndex == 0 && detail.entryName.empty()) {
            // A wrong key can make the first header claim more than the file holds.
            return "the document ends early, or the user name or password is wrong";
        }
        // The name tells how far the decode got: entry 3 without a name ended in its header, while
        // entry 3 with the name "a.txt" ended after the name was known.
        if (detail.entryName.empty()) {
            return "the document ends inside this entry's header";
        }
        return "the document ends inside this entry";
    case DecodeStage::tag:
        return "integrity tag mismatch";
    // These four stages share one answer because the cause lies in the extraction record, not in
    // the stage.
    case DecodeStage::open:
    case DecodeStage::write:
    case DecodeStage::close:
    case DecodeStage::finish:
        return outputReason(extraction);
    case DecodeStage::none:
        break;
    }
    return "decoding failed";
}

// Serves failures that belong to no entry. A code not listed here still gets a general reason, so
// the line is never left without one.
std::string documentReason(int code) {
    switch (code) {
    case codec::kErrorNotDocument:
        return "not an encrypted document (no \"emdf\" magic)";
    case codec::kErrorShortPreamble:
        return "too short to hold a preamble";
    case codec::kErrorVersion:
        return "format version not supported";
    case codec::kErrorCorrupt:
        return "damaged document information block";
    case codec::kErrorUnknownCipher:
        return "unknown cipher";
    case codec::kErrorKeyLength:
        return "key length refused by the cipher";
    case codec::kErrorUnknownDigest:
        return "unknown digest";
    case codec::kErrorBadEntry:
        return "damaged document information block";
    case codec::kErrorTruncated:
        return "the document ends early";
    case codec::kErrorKeyDerivation:
        return "no usable key derivation";
    case codec::kErrorBeginDocument:
        return "the output refused to begin";
    case codec::kErrorOutOfMemory:
        return "out of memory";
    default:
        break;
    }
    return "decoding failed";
}

} // namespace

// Both strings are printed as they come, so the caller must have escaped them. They are passed as
// arguments, not as the format, so a percent sign in a file name does no harm.
void printStandardErrorLine(const std::string& object, const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "tesmera-readerc: %s: %s\n", object.c_str(), reason.c_str());
    std::fflush(stderr);
}

void DetailReport::print(const DetailLine& line) const {
    if (enabled_) {
        printStandardErrorLine(line.object, line.reason);
    }
}

DetailLine describeDecodeFailure(int code, const codec::DecodeDetail& detail,
                                 const codec::ExtractionFailure* extraction,
                                 const char* documentName, bool readableDocument) {
    // Tested first, since the code and detail are of no use when the document itself is no regular
    // file.
    if (!readableDocument) {
        return {escapeName(documentName), "document is not a regular file"};
    }
    const bool wrongKey =
        detail.stage == DecodeStage::header && code == codec::kErrorWrongCredentials;
    // This must come before the entry is named: the failure is found at a header, but credentials
    // concern the whole document, so the line names that.
    if (wrongKey) {
        return {escapeName(documentName), entryReason(code, detail, extraction)};
    }
    if (detail.entryIndex < 0) {
        // With no entry to name, a failure at the finish stage is put down to the output if there
        // is an extraction record; otherwise the code decides.
        const bool output = detail.stage == DecodeStage::finish && extraction != nullptr;
        return {escapeName(documentName), output ? outputReason(extraction) : documentReason(code)};
    }
    // The index is printed as stored, with nothing added: index 2 and the name a.txt give: entry 2
    // "a.txt".
    std::string object = "entry " + std::to_string(detail.entryIndex);
    if (!detail.entryName.empty()) {
        object += " \"" + escapeName(detail.entryName) + "\"";
    }
    return {object, entryReason(code, detail, extraction)};
}

std::string displayPath(const std::string& path) {
    std::string shown;
    shown.reserve(path.size());
    for (const char c : path) {
        // A slash is dropped only when the last kept character is a slash too, so "out///a.txt"
        // gives "out/a.txt" and a leading "//" gives "/". The test for empty must precede back(),
        // which is undefined on an empty string.
        if (c != '/' || shown.empty() || shown.back() != '/') {
            shown.push_back(c);
        }
    }
    return shown;
}

std::string formatUtc(int32_t seconds) {
    const std::time_t time = seconds;
    struct tm parts;
    char text[32];
    // The text takes 20 characters and its terminator, well within the buffer. If either call
    // fails, text must not be used, and the plain number is returned instead.
    if (gmtime_r(&time, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
        return std::to_string(seconds);
    }
    return text;
}

} // namespace reader
