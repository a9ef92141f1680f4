// Shared helpers of the writer's tests: a scratch directory, file helpers, a
// run of the writer's front end with captured output, and a read-back of a
// document through the codec's decoder.
#pragma once

#include "codec/document_decoder.h"
#include "codec/document_info.h"
#include "codec/document_strings.h"
#include "codec/encoded_header.h"
#include "codec/file_reader.h"
#include "tests/support/temp_dir.h"
#include "writer/run_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// The sanitizers reserve more address space than any RLIMIT_AS a test can
// set; g++ and clang name their presence differently.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESMERA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in an #if of its own, because a preprocessor that lacks __has_feature
// could not parse the call if it shared a condition with defined().
#define TESMERA_TEST_SANITIZED 1
#endif
#endif

namespace writer_test {

using Bytes = std::vector<uint8_t>;

using test_support::TempDir;

// Returns void because the ASSERT macros need that. A failure leaves this function only: the test
// is marked as failed, but the caller goes on.
inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    // An empty vector may have a null data(), so fwrite is skipped. The file is still created, or
    // emptied if it existed.
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

// A missing file and an empty one both give an empty result, so tests can use this to check that
// nothing was written.
inline Bytes readFile(const std::string& path) {
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return bytes;
}

// Deterministic bytes: a repetitive text (deflates well) or noise (does not).
inline Bytes textBytes(size_t size, uint32_t seed = 1) {
    Bytes bytes;
    while (bytes.size() < size) {
        const std::string line = "line " + std::to_string(seed++ % 997) + " of a sample text\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    // Cuts the last line wherever the requested size falls, which makes the length exact.
    bytes.resize(size);
    return bytes;
}

inline Bytes noiseBytes(size_t size, uint32_t seed = 7) {
    Bytes bytes(size);
    for (uint8_t& byte : bytes) {
        // A linear congruential step. The unsigned product wraps at 32 bits by definition, so the
        // same seed gives the same bytes on each platform.
        seed = seed * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of such a generator repeat after short cycles
        // and would deflate.
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Calls runWriter inside the test process, without starting the binary, so whatever state the call
// changes there stays for the tests that follow.
inline RunResult runWriterWith(const std::vector<std::string>& arguments,
                               const writer::CredentialSources& sources = {}) {
    std::vector<const char*> argv{"tesmera-writerc"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    // GoogleTest allows one capture per stream at a time. The two Get calls below end these
    // captures, so calls to this helper must not be nested.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = writer::runWriter(static_cast<int>(argv.size()), argv.data(), sources);
    // Pushes out text still held in the stdio buffer before the capture is read.
    std::fflush(stdout);
    RunResult result{status, testing::internal::GetCapturedStdout(),
                     testing::internal::GetCapturedStderr()};
    return result;
}

// An entry as the decoder delivered it: the header fields are taken on opening, the bytes gathered
// piece by piece.
struct DecodedEntry {
    std::string name;
    uint16_t kind;
    int32_t expiry;
    Bytes bytes;
};

// Collects every entry the decoder delivers, in memory.
class CollectingWriter final : public codec::SVDecodeWriter {
public:
    bool write(const uint8_t* data, uint32_t length) override {
        // Data that arrives before an entry was opened has nowhere to go. Returning false reports
        // that, where back() on an empty vector would be undefined.
        if (entries.empty()) {
            return false;
        }
        // An entry can arrive in several pieces, so each one is appended to the entry opened last.
        entries.back().bytes.insert(entries.back().bytes.end(), data, data + length);
        return true;
    }
    bool beginDocument(const uint8_t*, uint32_t) override { return true; }
    bool openEntry(const char* name, const codec::SVCodecBase::EncodedHeader& header) override {
        // The name and the header fields are copied, so the collected entry does not depend on the
        // decoder's buffers after the call.
        entries.push_back({name, header.getKind(), header.getExpiry(), {}});
        return true;
    }
    bool closeEntry() override { return true; }
    bool endDocument() override { return true; }

    std::vector<DecodedEntry> entries;
};

struct DecodedDocument {
    int info = 0;                                // readDocumentInfo's result
    int result = 0;                              // decode's result
    uint8_t preamble[codec::kPreambleSize] = {}; // host order
    std::vector<DecodedEntry> entries;
    std::vector<std::pair<std::string, std::string>> strings;
};

// Reads the file in two passes over one handle: first the document's information and strings, then
// the entries with the given credentials. The two results are kept apart, so a test can tell which
// pass failed.
inline DecodedDocument decodeDocument(const std::string& path, const char* userName,
                                      const char* password, bool ignoreExpiry = false) {
    DecodedDocument document;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // The fields start at 0, the value tests take for success, so a file that cannot be opened
        // needs a value of its own in both.
        document.info = document.result = -100;
        return document;
    }
    codec::DocumentStrings strings;
    document.info = codec::readDocumentInfo(file, document.preamble, true, &strings, nullptr);
    for (uint32_t i = 0; i < strings.count(); ++i) {
        const codec::DocumentString& entry = strings.entry(i);
        // Copied into std::string while the local strings object still exists. The conversion
        // reads up to the first zero byte.
        document.strings.emplace_back(entry.name,
                                      std::string(reinterpret_cast<const char*>(entry.value)));
    }
    codec::FileReader reader(file);
    CollectingWriter collector;
    codec::DocumentDecoder decoder(&reader, &collector);
    document.result = codec::decode(decoder, userName, password, ignoreExpiry);
    // Whatever was collected is handed over even when decode failed, so a test can look at a
    // partial result.
    document.entries = std::move(collector.entries);
    // Closed after decoding, because the reader works on this same handle.
    std::fclose(file);
    return document;
}

#ifdef TESMERA_WRITERC
// The writer binary in a forked child, its standard output on /dev/null.
struct WriterChildSetup {
    rlim_t addressSpace = RLIM_INFINITY;  // RLIMIT_AS
    rlim_t fileSizeLimit = RLIM_INFINITY; // RLIMIT_FSIZE
    bool ignoreFileSizeSignal = true;     // past the size limit: EFBIG, not SIGXFSZ
    std::string errorFile;                // standard error; empty: /dev/null
};

// The parent gets the child's pid back, or -1 if fork failed, and has to wait for the child
// itself. The rest of the function runs in the child and ends in execv or _exit.
inline pid_t startWriterChild(const std::vector<std::string>& arguments,
                              const WriterChildSetup& setup = {}) {
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    // A writer killed on purpose by a test then leaves no core file behind.
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (setup.fileSizeLimit != RLIM_INFINITY) {
        const struct rlimit limit = {setup.fileSizeLimit, setup.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // An ignored signal stays ignored across execv, whereas a handler would be reset to the
        // default action.
        if (setup.ignoreFileSizeSignal) {
            ::signal(SIGXFSZ, SIG_IGN);
        }
    }
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    // Without an error file, standard error shares the /dev/null descriptor already opened for
    // standard output.
    const int err =
        setup.errorFile.empty() ? null : ::open(setup.errorFile.c_str(), O_WRONLY | O_CREAT, 0600);
    ::dup2(err, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(TESMERA_WRITERC)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Last, so that building argv is not what runs out of address space.
    if (setup.addressSpace != RLIM_INFINITY) {
        // Sets the soft and the hard limit alike, so an unprivileged writer cannot raise its own
        // limit again.
        const struct rlimit limit = {setup.addressSpace, setup.addressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execv(TESMERA_WRITERC, argv.data());
    ::_exit(127);
}
#endif

// Whether the process has a file in dir open other than the input: its
// temporary output, named or not (an unnamed one shows as "dir/#inode").
inline bool hasOutputOpenIn(pid_t process, const std::string& dir, const std::string& input) {
    // Linux lists a process's open descriptors here as symbolic links to the files behind them.
    const std::string fds = "/proc/" + std::to_string(process) + "/fd";
    DIR* listing = ::opendir(fds.c_str());
    if (listing == nullptr) {
        // A process that has already gone has no listing, and the answer is then that nothing is
        // open.
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        char target[4096];
        const std::string link = fds + "/" + entry->d_name;
        // readlink adds no terminating zero, so the string below is built from the returned
        // length.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            // Passes over "." and "..", which are not links, and descriptors closed since the
            // directory was read.
            continue;
        }
        const std::string opened(target, static_cast<size_t>(length));
        // rfind with position 0 tests for a prefix. The added slash keeps "/tmp/ab" from matching
        // a file in "/tmp/abc". The kernel reports absolute paths with links resolved, so dir and
        // input have to be given in that form to match.
        found = found || (opened.rfind(dir + "/", 0) == 0 && opened != input);
    }
    ::closedir(listing);
    return found;
}

} // namespace writer_test
