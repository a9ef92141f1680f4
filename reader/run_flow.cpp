#include "reader/run_flow.h"

#include "codec/document_decoder.h"
#include "codec/document_info.h"
#include "codec/file_decode_writer.h"
#include "codec/file_reader.h"
#include "codec/file_writer.h"
#include "codec/preamble.h"
#include "reader/credentials.h"
#include "reader/message_catalogue.h"
#include "reader/viewer_launch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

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

// Credentials read at run time must not outlive the run, whichever way it ends.
class CredentialWipe {
public:
    CredentialWipe() = default;
    ~CredentialWipe() { wipeCredentialBuffers(); }
    CredentialWipe(const CredentialWipe&) = delete;
    CredentialWipe& operator=(const CredentialWipe&) = delete;
};

void buildPathPrefix(const char* outDir, char (&prefix)[kPrefixSize]) {
    std::memset(prefix, 0, sizeof prefix);
    if (outDir == nullptr || outDir[0] == '\0') {
        return;
    }
    std::snprintf(prefix, sizeof prefix, "%s%s", outDir, "/");
    prefix[kPrefixSize - 1] = '\0';
}

void sleepToNextSecond() {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        now.tv_nsec = 0;
    }
    struct timespec pause = {0, kNanosecondsPerSecond - now.tv_nsec};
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

// Decodes the open document into files and opens the first one when asked.
// Everything built here is released, decoder first, before the caller clears
// the document strings.
int decodeDocument(const CommandLineOptions& options, DocumentFile& document,
                   const Credentials& credentials, MessageCatalogue& catalogue) {
    char prefix[kPrefixSize];
    buildPathPrefix(options.outDir, prefix);
    codec::FileReader reader(document.get());
    codec::FileWriter fileWriter;
    codec::FileDecodeWriter extraction(&fileWriter, prefix);
    extraction.keepOpen = false;
    codec::DocumentDecoder decoder(&reader, &extraction);

    const int decoded =
        codec::decode(decoder, credentials.userName, credentials.password, false);
    document.close();
    if (decoded < 0) {
        waitAfterFailedDecode(std::time(nullptr));
        printDecodeFailure(decoded, catalogue);
        return decoded;
    }
    return openFirstFile(options, extraction);
}

int runWithCatalogue(const CommandLineOptions& options, MessageCatalogue& catalogue) {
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
    Credentials credentials;
    if (obtainCredentials(catalogue, flags, options.userName, options.password,
                          options.passwordFromStdin, credentials) != 0) {
        return 1;
    }
    return decodeDocument(options, document, credentials, catalogue);
}

} // namespace

void waitAfterFailedDecode(std::time_t start) {
    while (std::time(nullptr) <= start + kFailureDelaySeconds) {
        sleepToNextSecond();
    }
}

int runReader(const CommandLineOptions& options) {
    const CredentialWipe wipe;
    MessageCatalogue catalogue;
    fillDefaultMessages(catalogue);
    const DocumentStringsRelease release(catalogue);
    return runWithCatalogue(options, catalogue);
}

} // namespace reader
