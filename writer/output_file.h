// The document being written: a temporary file in the target's directory that
// becomes the target only when complete, so that a failed or killed writer
// never leaves half a document, and an existing file is replaced only on request.
#pragma once

#include "codec/sv_stream.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace writer {

class OutputFile final : public codec::SVWriter {
public:
    // How the document exists until it is committed.
    enum class Temporary {
        // ".<name>.XXXXXX" beside the target, removed on failure and by the
        // cleanup handlers.
        named,
        // An unnamed file in the target's directory (O_TMPFILE), linked into
        // place only when complete: nothing of it outlives the process, not
        // even after SIGKILL. Falls back to named where the file system or
        // the system cannot do that.
        unnamedWhereSupported,
    };

    explicit OutputFile(Temporary temporary = Temporary::named) : temporary_(temporary) {}
    // Removes the temporary file unless it was committed.
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file beside target. While a named one exists, a
    // terminating signal removes it before the signal takes its usual course
    // (installCleanupHandlers). False with message.
    bool create(const std::string& target, std::string& message);

    // Buffered; false once any write failed (nothing after it is written).
    bool write(const uint8_t* data, uint32_t length) override;

    // Flushes and syncs the file, gives it the permissions a new file gets
    // (0666 less the umask) and moves it to the target in one step. Without
    // replace an existing target is left as it is and the call fails.
    // False with message, and the temporary file removed, on any failure.
    bool commit(bool replace, std::string& message);

    // Removes the temporary file now (no-op after commit).
    void discard();

    // The named temporary file, or "" for an unnamed one (and after commit).
    const std::string& temporaryPath() const { return temporaryPath_; }
    bool isUnnamed() const { return unnamed_; }
    uint64_t bytesWritten() const { return written_; }
    // The error of the first failed write (0 when none failed).
    int writeError() const { return writeError_; }

private:
    bool createUnnamed(const std::string& directory);
    bool createNamed(std::string& message);
    bool moveIntoPlace(bool replace);
    bool linkIntoPlace(bool replace);
    bool commitUnnamed(bool flushed, int flushError, bool replace, std::string& message);
    bool startWriteback();

    // Written bytes are handed to the system for writing out every this many.
    static constexpr uint64_t kWritebackStep = 8u << 20;

    Temporary temporary_;
    bool unnamed_ = false;
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temporaryPath_;
    uint64_t written_ = 0;
    uint64_t writebackFrom_ = 0;
    int writeError_ = 0;
    bool failed_ = false;
};

// Installs the handlers that remove a pending temporary output when a
// terminating signal arrives (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
// SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF,
// and the faults SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS), then
// re-raise it with its default action. A signal the process ignores stays
// ignored. Idempotent.
void installCleanupHandlers();

// The directory part of path ("." when it has none), for scratch files.
std::string directoryOf(const std::string& path);

} // namespace writer
