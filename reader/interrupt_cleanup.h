// What an interrupted decode leaves tidy: while an InterruptCleanup is alive,
// every signal whose default action ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, the faults, the real-time signals, ...)
// first removes the named temporary file being written (-atomic, where the
// file system has no O_TMPFILE) and erases the progress line
// (cli::ProgressLine::eraseOnSignal), then ends the reader as the signal
// would have. A signal ignored when the cleanup begins stays ignored.
// SIGXFSZ is ignored meanwhile: past the file size limit a write fails with
// EFBIG and the decode ends as for any refused write.
#pragma once

#include <csignal>
#include <cstddef>

namespace reader {

class InterruptCleanup {
public:
    InterruptCleanup();
    // Puts back the handlers that were in place before.
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    static constexpr size_t kMaxSignals = 96;
    // The signals handled, and how many of them there are.
    static const int* signals(size_t& count);

private:
    struct sigaction previous_[kMaxSignals];
    struct sigaction previousFileSize_;
    size_t count_ = 0;
};

// A temporary file is about to be created under a name not known yet: a
// signal that arrives from here on is held back until the next
// setInterruptTemporaryPath, which takes it once the name is recorded.
void beginInterruptTemporaryCreation();

// The temporary file to remove on a signal; null when there is none. A path
// too long for the handler's buffer is not remembered.
void setInterruptTemporaryPath(const char* path);

} // namespace reader
