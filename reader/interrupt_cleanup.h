// What an interrupted decode leaves tidy: while an InterruptCleanup is alive,
// SIGINT, SIGTERM and SIGHUP first remove the temporary file being written
// (-atomic) and erase the progress line (cli::ProgressLine::eraseOnSignal),
// then end the reader as the signal would have.
#pragma once

#include <csignal>

namespace reader {

class InterruptCleanup {
public:
    InterruptCleanup();
    // Puts back the handlers that were in place before.
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

private:
    struct sigaction previous_[3];
};

// A temporary file is about to be created under a name not known yet: a
// signal that arrives from here on is held back until the next
// setInterruptTemporaryPath, which takes it once the name is recorded.
void beginInterruptTemporaryCreation();

// The temporary file to remove on a signal; null when there is none. A path
// too long for the handler's buffer is not remembered.
void setInterruptTemporaryPath(const char* path);

} // namespace reader
