#include "reader/run_flow.h"

#include "cli/progress_line.h"
#include "cli/standard_streams.h"
#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/document_info.h"
#include "codec/file_decode_writer.h"
#include "codec/file_reader.h"
#include "codec/file_writer.h"
#include "codec/key_setup.h"
#include "codec/preamble.h"
#include "reader/child_process.h"
#include "reader/credentials.h"
#include "reader/detail_report.h"
#include "reader/entry_data_output.h"
#include "reader/entry_list_writer.h"
#include "reader/interrupt_cleanup.h"
#include "reader/message_catalogue.h"
#include "reader/name_escape.h"
#include "reader/out_of_memory.h"
#include "reader/output_folder.h"
#include "reader/progress_reader.h"
#include "reader/viewer_launch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace reader {
namespace {

constexpr size_t kPrefixSize = 1024;
// A failed decode is reported once the clock has passed its end by this many seconds.
constexpr std::time_t kFailureDelaySeconds = 3;
constexpr long kNanosecondsPerSecond = 1000000000L;
// The result of a run whose "-entry" names an entry the document lacks.
constexpr int kMissingEntryResult = 2;
// The mask of errno in a launch's system-error form.
constexpr uint32_t kErrnoMask = 0xFFFFF;

// What one run carries besides the options: the messages, where reports
// go, and the detail line.
struct RunContext {
    const CommandLineOptions& options;
    MessageCatalogue& catalogue;
    std::FILE* reports;
    DetailReport detail;
    bool readableDocument = true; // false for a folder opened as the document
};

bool isGuiQuery(const CommandLineOptions& options) {
    return options.internalGuiCall || options.errorString != nullptr;
}

// Every failure gets its detail line, as other tools say what failed; never
// the graphical front end's queries, and not with -quiet.
bool detailWanted(const CommandLineOptions& options) {
    return !isGuiQuery(options) && !options.quiet;
}

bool isFolder(std::FILE* file) {
    struct stat info;
    return ::fstat(::fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

// A pipe, socket or device: read front to back, never sought.
bool isStream(std::FILE* file) {
    struct stat info;
    return ::fstat(::fileno(file), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// A stream that is standard input itself (/dev/stdin, /dev/fd/0).
bool isStandardInput(std::FILE* file) {
    struct stat document;
    struct stat input;
    return isStream(file) && ::fstat(::fileno(file), &document) == 0 &&
           ::fstat(STDIN_FILENO, &input) == 0 && document.st_dev == input.st_dev &&
           document.st_ino == input.st_ino;
}

// "Could not open file [...]: reason" ends without a line end on standard
// output; the protocol's own modes leave it so, and the detail line on a
// shared terminal starts a line of its own. In the result-only modes the
// report is itself on standard error and ends its line.
void reportUnopenableDocument(const CommandLineOptions& options, int error) {
    std::FILE* const reports = reportStream(options);
    std::fprintf(reports, "Could not open file [%s]: %s", options.fileName, std::strerror(error));
    // Out of memory, the report says so; the detail line would need memory to escape the name.
    const bool memoryShort = error == ENOMEM;
    if (reports == stderr) {
        std::fputs("\n", stderr);
    } else if (detailWanted(options) && !memoryShort) {
        std::fflush(stdout);
        const bool sharedTerminal = ::isatty(STDOUT_FILENO) != 0 && ::isatty(STDERR_FILENO) != 0;
        std::fprintf(stderr, "%stesmera-readerc: %s: %s\n", sharedTerminal ? "\n" : "",
                     escapeName(options.fileName).c_str(), std::strerror(error));
    }
    printMistakes(options);
}

// The open document. Its stream reads ahead in large blocks: the decoder
// takes it 4096 bytes at a time, and a system call for each of those would
// cost more than the copy out of the stream's buffer. (Measured: 64 KiB
// takes a third of the system time of 4 KiB; 256 KiB no longer stays in
// the cache and takes more.)
class DocumentFile {
public:
    static constexpr size_t kReadAhead = 64 * 1024;

    explicit DocumentFile(const char* name) : file_(std::fopen(name, "rb")) {
        if (file_ != nullptr) {
            buffer_ = std::make_unique<char[]>(kReadAhead);
            std::setvbuf(file_, buffer_.get(), _IOFBF, kReadAhead);
        }
    }
    ~DocumentFile() { close(); }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    std::FILE* get() const { return file_; }
    // The bytes already read from a stream, which the decode reads again first.
    const std::vector<uint8_t>& replay() const { return replay_; }
    std::vector<uint8_t>& replay() { return replay_; }
    void close() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

private:
    std::FILE* file_;
    std::unique_ptr<char[]> buffer_; // outlives the stream: freed after fclose
    std::vector<uint8_t> replay_;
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

int32_t launchViewer(const CommandLineOptions& options, const char* file) {
    if (options.wait) {
        return launchAndWaitSearching(options.openWith, file);
    }
    if (options.synchronous) {
        return launchAndWait(options.openWith, file);
    }
    return launchDetached(options.openWith, file);
}

int openFirstFile(const RunContext& run, const std::string& first) {
    const CommandLineOptions& options = run.options;
    if (options.openWith == nullptr || first.empty()) {
        return 0; // nothing asked for, or nothing extracted to open
    }
    const int32_t launched = launchViewer(options, first.c_str());
    if (launched < 0) {
        std::fprintf(run.reports, "Could not execute program name specified: %s (%d)\n",
                     "Error executing 'openwith' command", launched);
        const int error = static_cast<int>(static_cast<uint32_t>(launched) & kErrnoMask);
        // Named as given, so that an empty application still has a name.
        run.detail.print({"-openwith=" + escapeName(options.openWith), std::strerror(error)});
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
    return std::make_unique<ProgressLine>(stderr, static_cast<uint64_t>(info.st_size),
                                          ProgressLine::Written::shown);
}

// readPreamble, the key, then the entries: decode() in its three steps, so
// that the progress line's rate leaves the key derivation out.
int decodeWithProgress(codec::DocumentDecoder& decoder, const Credentials& credentials,
                       ProgressLine* progress) {
    const int preamble = codec::readPreamble(decoder);
    if (preamble != codec::kDecodeOk) {
        return preamble;
    }
    codec::DocumentKey key;
    const int derived = codec::deriveDocumentKey(decoder.preamble, decoder.documentSalt,
                                                 credentials.userName, credentials.password,
                                                 decoder.cipher->blockCipher()->keyLength(), key);
    if (derived != codec::kDecodeOk) {
        return derived;
    }
    if (progress != nullptr) {
        progress->restartRate();
    }
    return codec::decodeWithKey(decoder, key.bytes, key.length, false);
}

// -progressfd: lines for the program that asked, whatever the document's size.
std::unique_ptr<ProgressFeed> feedFor(int fd, std::FILE* document) {
    if (fd < 0) {
        return nullptr;
    }
    struct stat info;
    const bool sized = ::fstat(::fileno(document), &info) == 0 && S_ISREG(info.st_mode);
    return std::make_unique<ProgressFeed>(fd, sized ? static_cast<uint64_t>(info.st_size) : 0);
}

// The warning for an entry whose deflate stream stopped before its end.
void warnStreamEndedEarly(int64_t index, const char* name) {
    printStandardErrorLine("entry " + std::to_string(index) + " \"" + escapeName(name) + "\"",
                           "warning: its compressed data ended before its deflate stream did, "
                           "so its content is unverified");
}

// Decodes the open document into output and closes the document. The decoder,
// the progress line and the feed are gone when this returns; output is the caller's.

int decodeThrough(codec::SVDecodeWriter& output, DocumentFile& document,
                  const Credentials& credentials, codec::DecodeDetail& detail, int progressFd,
                  std::function<void(int64_t, const char*)> onStreamEndedEarly) {
    codec::FileReader fileReader(document.get(), document.replay().data(),
                                 static_cast<uint32_t>(document.replay().size()));
    const std::unique_ptr<ProgressLine> progress = progressFor(document.get());
    const std::unique_ptr<ProgressFeed> feed = feedFor(progressFd, document.get());
    ProgressReader reader(fileReader, progress.get(), feed.get());
    ProgressWriter counted(output, progress.get());
    codec::DocumentDecoder decoder(&reader, progress ? &counted : &output);
    decoder.detail = &detail;
    decoder.onStreamEndedEarly = std::move(onStreamEndedEarly);
    const int decoded = decodeWithProgress(decoder, credentials, progress.get());
    document.close();
    return decoded;
}

int reportFailedDecode(const RunContext& run, int code, const codec::DecodeDetail& detail,
                       const codec::ExtractionFailure* extraction) {
    waitAfterFailedDecode();
    printDecodeFailure(code, run.catalogue, run.reports);
    run.detail.print(describeDecodeFailure(code, detail, extraction, run.options.fileName,
                                           run.readableDocument));
    return code;
}

std::vector<std::string> selectedNames(const CommandLineOptions& options) {
    return std::vector<std::string>(options.entryNames.begin(), options.entryNames.end());
}

// A selected name no entry had is stated, and the run ends with 2.
int reportUnmatchedSelection(const codec::FileDecodeWriter& extraction) {
    const std::vector<std::string> missing = extraction.unmatchedSelection();
    for (const std::string& name : missing) {
        printStandardErrorLine(escapeName(name), "no entry of this name in the document");
    }
    return missing.empty() ? 0 : kMissingEntryResult;
}

void configureExtraction(const RunContext& run, codec::FileDecodeWriter& extraction) {
    const CommandLineOptions& options = run.options;
    extraction.keepOpen = false;
    // A file that appears between the look and the creation is not replaced either.
    extraction.noOverwrite = options.noOverwrite || options.skipExisting;
    extraction.skipExisting = options.skipExisting;
    extraction.atomic = options.atomic;
    if (options.skipExisting && !options.quiet) {
        extraction.onFileSkipped = [](const char* path) {
            printStandardErrorLine(escapeName(displayPath(path)),
                                   "exists, left as it is (-skipexisting)");
        };
    }
    extraction.selectEntries(selectedNames(options));
    extraction.beforeTemporaryFile = [] { beginInterruptTemporaryCreation(); };
    extraction.onTemporaryFile = [](const char* path) { setInterruptTemporaryPath(path); };
    if (options.verbose) {
        extraction.onFileWritten = [](const char* path, uint64_t bytes) {
            printStandardErrorLine(escapeName(displayPath(path)),
                                   "written, " + std::to_string(bytes) +
                                       (bytes == 1 ? " byte" : " bytes"));
        };
    }
}

// A write to standard output that failed (-stdout) is the output's failure,
// not the document's: a broken pipe ends the reader at once and without a
// word, as SIGPIPE ends cat (unless whoever started the reader ignores
// SIGPIPE: then it is reported as any other failure); any other failure
// ends the run at once with status 3 and why.
int reportStandardOutputFailure(int error) {
    if (error == EPIPE) {
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        ::pthread_sigmask(SIG_UNBLOCK, &brokenPipe, nullptr);
        ::raise(SIGPIPE);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "tesmera-readerc: cannot write standard output: %s\n",
                 error != 0 ? std::strerror(error) : "a write failed");
    return cli::kExitOutputFailed;
}

// Decodes the document into files (or, with -stdout, into standard output);
// firstFile is then the first file written, if any.
int extractEntries(const RunContext& run, DocumentFile& document, const Credentials& credentials,
                   std::FILE* dataStream, std::string& firstFile) {
    char prefix[kPrefixSize];
    buildPathPrefix(run.options.outDir, prefix);
    // Outlives the writer: a signal during the failure wait, while a
    // temporary still waits to be removed, must find it too.
    const InterruptCleanup cleanup;
    codec::FileWriter fileWriter;
    codec::FileDecodeWriter extraction(&fileWriter, prefix);
    configureExtraction(run, extraction);
    // An entry named like the document, decoded in its own folder, must not
    // replace the document while it is being read.
    extraction.protectFile(::fileno(document.get()));
    if (dataStream != nullptr) {
        extraction.writeToStream(dataStream);
    }
    codec::DecodeDetail detail;
    const int decoded = decodeThrough(extraction, document, credentials, detail,
                                      run.options.progressFd, warnStreamEndedEarly);
    const codec::ExtractionFailure& failure = extraction.failure();
    if (decoded == codec::kErrorWrite && failure.stream) {
        return reportStandardOutputFailure(failure.error);
    }
    if (decoded < 0) {
        return reportFailedDecode(run, decoded, detail, &failure);
    }
    const int unmatched = reportUnmatchedSelection(extraction);
    if (unmatched != 0) {
        return unmatched;
    }
    const char* first = extraction.entryPath(0);
    firstFile = first != nullptr ? first : "";
    return 0;
}

// The entries, then the first file opened when asked, once the decode's
// signal handling is gone (a viewer must not inherit it).
int extractDocument(const RunContext& run, DocumentFile& document, const Credentials& credentials,
                    std::FILE* dataStream) {
    std::string firstFile;
    const int extracted = extractEntries(run, document, credentials, dataStream, firstFile);
    if (extracted != 0) {
        return extracted;
    }
    return openFirstFile(run, firstFile);
}

// "-list" and "-test": the whole decode and every check, no file written.
int verifyDocument(const RunContext& run, DocumentFile& document, const Credentials& credentials) {
    const InterruptCleanup cleanup;
    // -test keeps no record of the entries it counts.
    EntryListWriter listing(run.options.list);
    codec::DecodeDetail detail;
    const int decoded =
        decodeThrough(listing, document, credentials, detail, run.options.progressFd,
                      [&listing](int64_t index, const char* name) {
                          warnStreamEndedEarly(index, name);
                          listing.markStreamEndedEarly();
                      });
    if (decoded < 0) {
        return reportFailedDecode(run, decoded, detail, nullptr);
    }
    if (run.options.listJson) {
        printEntryListJson(listing);
    } else if (run.options.list) {
        printEntryList(listing);
    } else {
        printTestVerdict(listing);
    }
    return 0;
}

bool verifiesOnly(const CommandLineOptions& options) {
    return options.list || options.test;
}

int decodeDocument(const RunContext& run, DocumentFile& document, uint32_t flags,
                   Credentials& credentials) {
    const CommandLineOptions& options = run.options;
    if (!verifiesOnly(options) && !options.toStdout) {
        prepareOutputFolder(options.outDir, options.makeOutDir);
    }
    // Set up before the prompts, so that they too leave standard output alone.
    std::unique_ptr<EntryDataOutput> data;
    if (!verifiesOnly(options) && options.toStdout) {
        data = std::make_unique<EntryDataOutput>();
        // Nothing to ask for when the entries could go nowhere.
        if (data->stream() == nullptr) {
            return reportStandardOutputFailure(data->error());
        }
    }
    CredentialSources sources;
    sources.prompts = run.reports;
    sources.inputHoldsDocument = isStandardInput(document.get());
    if (obtainCredentials(run.catalogue, flags, options.userName, options.password,
                          options.passwordFromStdin, credentials, sources,
                          credentialOrigins(options)) != 0) {
        return 1;
    }
    if (verifiesOnly(options)) {
        return verifyDocument(run, document, credentials);
    }
    return extractDocument(run, document, credentials, data ? data->stream() : nullptr);
}

// The first pass over a stream: its preamble only, kept for the decode to
// read again. The document's own strings sit at its end, out of reach before
// the decode, so a stream is decoded with the default messages.
int readStreamPreamble(DocumentFile& document, uint8_t (&preamble)[codec::kPreambleSize]) {
    std::vector<uint8_t>& raw = document.replay();
    raw.resize(codec::kPreambleSize);
    raw.resize(std::fread(raw.data(), 1, raw.size(), document.get()));
    if (raw.size() < codec::kPreambleSize) {
        return codec::kErrorShortPreamble;
    }
    std::FILE* copy = ::fmemopen(raw.data(), raw.size(), "rb");
    if (copy == nullptr) {
        return codec::kErrorOutOfMemory;
    }
    const int info = codec::readDocumentInfo(copy, preamble, false, nullptr, nullptr);
    std::fclose(copy);
    return info;
}

int readInformation(const CommandLineOptions& options, DocumentFile& document,
                    MessageCatalogue& catalogue, uint8_t (&preamble)[codec::kPreambleSize]) {
    if (isStream(document.get()) && !isGuiQuery(options)) {
        return readStreamPreamble(document, preamble);
    }
    return codec::readDocumentInfo(document.get(), preamble, true, &catalogue.strings(), nullptr);
}

int runWithCatalogue(const CommandLineOptions& options, MessageCatalogue& catalogue,
                     Credentials& credentials) {
    DocumentFile document(options.fileName);
    if (document.get() == nullptr) {
        reportUnopenableDocument(options, errno);
        return -1;
    }
    RunContext run{options, catalogue, reportStream(options), DetailReport(detailWanted(options))};
    run.readableDocument = !isFolder(document.get());
    uint8_t preamble[codec::kPreambleSize] = {};
    const int info = readInformation(options, document, catalogue, preamble);
    if (options.errorString != nullptr) {
        return printErrorString(catalogue, options.errorString);
    }
    if (info != 0) {
        printDecodeError(info, catalogue, run.reports);
        run.detail.print(describeDecodeFailure(info, codec::DecodeDetail{}, nullptr,
                                               options.fileName, run.readableDocument));
        return info;
    }
    const uint32_t flags = codec::hostDocumentFlags(preamble);
    if (options.internalGuiCall) {
        printGuiStrings(catalogue, flags);
        return 0;
    }
    return decodeDocument(run, document, flags, credentials);
}

} // namespace

struct timespec failureWaitDeadline(const struct timespec& monotonicNow,
                                    const struct timespec& calendarNow) {
    struct timespec deadline = monotonicNow;
    deadline.tv_sec += kFailureDelaySeconds + 1;
    if (calendarNow.tv_nsec > 0 && calendarNow.tv_nsec < kNanosecondsPerSecond) {
        deadline.tv_nsec -= calendarNow.tv_nsec;
        if (deadline.tv_nsec < 0) {
            deadline.tv_nsec += kNanosecondsPerSecond;
            deadline.tv_sec -= 1;
        }
    }
    return deadline;
}

// The wait's length is taken from the calendar once; it is then slept on the
// monotonic clock, which a clock set back (or stopped) cannot stretch.
void waitAfterFailedDecode() {
    struct timespec monotonicNow;
    struct timespec calendarNow = {0, 0};
    if (clock_gettime(CLOCK_MONOTONIC, &monotonicNow) != 0) {
        return;
    }
    clock_gettime(CLOCK_REALTIME, &calendarNow);
    const struct timespec deadline = failureWaitDeadline(monotonicNow, calendarNow);
    // A signal that interrupts the sleep and returns leaves the deadline as it was.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

int runReader(const CommandLineOptions& options) {
    // Credentials read at run time are wiped last, whichever way the run ends.
    Credentials credentials;
    try {
        MessageCatalogue catalogue;
        fillDefaultMessages(catalogue);
        const DocumentStringsRelease release(catalogue);
        return runWithCatalogue(options, catalogue, credentials);
    } catch (const std::bad_alloc&) {
        // Out of memory wherever it happened: the decode's report, with the
        // default text (the catalogue may be what could not be built).
        return reportOutOfMemory(reportStream(options));
    }
}

} // namespace reader
