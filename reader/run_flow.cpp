#include "reader/run_flow.h"

#include "codec/document_decoder.h"
#include "codec/document_info.h"
#include "codec/file_decode_writer.h"
#include "codec/file_reader.h"
#include "codec/file_writer.h"
#include "codec/preamble.h"
#include "reader/credentials.h"
#include "reader/entry_list_writer.h"
#include "reader/message_catalogue.h"
#include "reader/progress_line.h"
#include "reader/progress_reader.h"
#include "reader/viewer_launch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace reader {
namespace {

constexpr size_t kPrefixSize = 1024;
// A failed decode is reported once the clock has passed its end by this many seconds.
constexpr std::time_t kFailureDelaySeconds = 3;
constexpr long kNanosecondsPerSecond = 1000000000L;

class DocumentFile {
public:
    explicit DocumentFile(const char* name) : file_(std::fopen(name, "rb")) {}
    ~DocumentFile() { close(); }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    std::FILE* get() const { return file_; }
    void close() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

private:
    std::FILE* file_;
};

// The catalogue's document strings go last, after everything that decoded.
class DocumentStringsRelease {
public:
    explicit DocumentStringsRelease(MessageCatalogue& catalogue) : catalogue_(catalogue) {}
    ~DocumentStringsRelease() { clearDocumentStrings(catalogue_); }
    DocumentStringsRelease(const DocumentStringsRelease&) = delete;
    DocumentStringsRelease& operator=(const DocumentStringsRelease&) = delete;

private:
    MessageCatalogue& catalogue_;
};

void buildPathPrefix(const char* outDir, char (&prefix)[kPrefixSize]) {
    std::memset(prefix, 0, sizeof prefix);
    if (outDir == nullptr || outDir[0] == '\0') {
        return;
    }
    std::snprintf(prefix, sizeof prefix, "%s%s", outDir, "/");
    prefix[kPrefixSize - 1] = '\0';
}

void sleepTowardsNextSecond(std::time_t shown) {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        now.tv_sec = shown;
        now.tv_nsec = 0;
    }
    const struct timespec pause = pauseTowardsNextSecond(now, shown);
    // An interrupted sleep simply ends early; the caller looks at the clock again.
    nanosleep(&pause, nullptr);
}

int32_t launchViewer(const CommandLineOptions& options, const char* file) {
    if (options.synchronous) {
        return launchAndWait(options.openWith, file);
    }
    return launchDetached(options.openWith, file);
}

int openFirstFile(const CommandLineOptions& options, const codec::FileDecodeWriter& writer) {
    const char* first = writer.entryPath(0);
    if (options.openWith == nullptr || first == nullptr) {
        return 0; // nothing asked for, or nothing extracted to open
    }
    const int32_t launched = launchViewer(options, first);
    if (launched < 0) {
        std::printf("Could not execute program name specified: %s (%d)\n",
                    "Error executing 'openwith' command", launched);
        return 1;
    }
    return 0;
}

// Shown on standard error while a large document decodes, never on a pipe.
std::unique_ptr<ProgressLine> progressFor(std::FILE* document) {
    if (::isatty(STDERR_FILENO) == 0) {
        return nullptr;
    }
    struct stat info;
    if (::fstat(::fileno(document), &info) != 0 || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) <= ProgressLine::kThresholdBytes) {
        return nullptr;
    }
    return std::make_unique<ProgressLine>(stderr, static_cast<uint64_t>(info.st_size));
}

// Decodes the open document into output and closes the document. The decoder
// and the progress line are gone when this returns; output is the caller's.
int decodeThrough(codec::SVDecodeWriter& output, DocumentFile& document,
                  const Credentials& credentials) {
    codec::FileReader fileReader(document.get());
    const std::unique_ptr<ProgressLine> progress = progressFor(document.get());
    ProgressReader reader(fileReader, progress.get());
    codec::DocumentDecoder decoder(&reader, &output);
    const int decoded = codec::decode(decoder, credentials.userName, credentials.password, false);
    document.close();
    return decoded;
}

int reportFailedDecode(int code, MessageCatalogue& catalogue) {
    waitAfterFailedDecode(std::time(nullptr));
    printDecodeFailure(code, catalogue);
    return code;
}

// Decodes the document into files and opens the first one when asked.
int extractDocument(const CommandLineOptions& options, DocumentFile& document,
                    const Credentials& credentials, MessageCatalogue& catalogue) {
    char prefix[kPrefixSize];
    buildPathPrefix(options.outDir, prefix);
    codec::FileWriter fileWriter;
    codec::FileDecodeWriter extraction(&fileWriter, prefix);
    extraction.keepOpen = false;
    // An entry named like the document, decoded in its own folder, must not
    // replace the document while it is being read.
    extraction.protectFile(::fileno(document.get()));
    const int decoded = decodeThrough(extraction, document, credentials);
    if (decoded < 0) {
        return reportFailedDecode(decoded, catalogue);
    }
    return openFirstFile(options, extraction);
}

// "-list" and "-test": the whole decode and every check, no file written.
int verifyDocument(const CommandLineOptions& options, DocumentFile& document,
                   const Credentials& credentials, MessageCatalogue& catalogue) {
    EntryListWriter listing;
    const int decoded = decodeThrough(listing, document, credentials);
    if (decoded < 0) {
        return reportFailedDecode(decoded, catalogue);
    }
    if (options.list) {
        printEntryList(listing);
    } else {
        printTestVerdict(listing);
    }
    return 0;
}

int decodeDocument(const CommandLineOptions& options, DocumentFile& document,
                   const Credentials& credentials, MessageCatalogue& catalogue) {
    if (options.list || options.test) {
        return verifyDocument(options, document, credentials, catalogue);
    }
    return extractDocument(options, document, credentials, catalogue);
}

int runWithCatalogue(const CommandLineOptions& options, MessageCatalogue& catalogue,
                     Credentials& credentials) {
    DocumentFile document(options.fileName);
    if (document.get() == nullptr) {
        std::printf("Could not open file [%s]: %s", options.fileName, std::strerror(errno));
        return -1;
    }
    uint8_t preamble[codec::kPreambleSize] = {};
    const int info =
        codec::readDocumentInfo(document.get(), preamble, true, &catalogue.strings(), nullptr);
    if (options.errorString != nullptr) {
        return printErrorString(catalogue, options.errorString);
    }
    if (info != 0) {
        printDecodeError(info, catalogue);
        return info;
    }
    const uint32_t flags = codec::hostDocumentFlags(preamble);
    if (options.internalGuiCall) {
        printGuiStrings(catalogue, flags);
        return 0;
    }
    if (obtainCredentials(catalogue, flags, options.userName, options.password,
                          options.passwordFromStdin, credentials, {},
                          credentialOrigins(options)) != 0) {
        return 1;
    }
    return decodeDocument(options, document, credentials, catalogue);
}

} // namespace

// time() reads a coarse clock that can trail the precise one by a tick, so
// once the precise clock has already crossed the boundary only a millisecond
// is slept: sleeping to the following boundary would stretch the wait by a
// whole second. Exactly on a boundary the pause is a whole second, written
// as such: nanosleep refuses a nanosecond count of one second or more.
struct timespec pauseTowardsNextSecond(const struct timespec& now, std::time_t shown) {
    if (now.tv_sec > shown) {
        return {0, 1000000};
    }
    if (now.tv_nsec <= 0) {
        return {1, 0};
    }
    return {0, kNanosecondsPerSecond - now.tv_nsec};
}

void waitAfterFailedDecode(std::time_t start) {
    for (std::time_t shown = std::time(nullptr); shown <= start + kFailureDelaySeconds;
         shown = std::time(nullptr)) {
        sleepTowardsNextSecond(shown);
    }
}

int runReader(const CommandLineOptions& options) {
    // Credentials read at run time are wiped last, whichever way the run ends.
    Credentials credentials;
    MessageCatalogue catalogue;
    fillDefaultMessages(catalogue);
    const DocumentStringsRelease release(catalogue);
    return runWithCatalogue(options, catalogue, credentials);
}

} // namespace reader
