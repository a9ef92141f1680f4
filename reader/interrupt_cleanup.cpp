#include "reader/interrupt_cleanup.h"

#include "cli/progress_line.h"

#include <cstring>
#include <unistd.h>

namespace reader {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kPathSize = 4096;

// Read by the handler: the path is complete whenever pathSet is 1.
char temporaryPath[kPathSize];
volatile sig_atomic_t pathSet = 0;

// Only async-signal-safe calls: unlink, write, sigaction, raise.
void onTerminatingSignal(int signal) {
    if (pathSet != 0) {
        ::unlink(temporaryPath);
    }
    cli::ProgressLine::eraseOnSignal();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

} // namespace

InterruptCleanup::InterruptCleanup() {
    struct sigaction action = {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (size_t i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], &action, &previous_[i]);
    }
}

InterruptCleanup::~InterruptCleanup() {
    for (size_t i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    pathSet = 0;
}

void setInterruptTemporaryPath(const char* path) {
    pathSet = 0;
    if (path == nullptr || std::strlen(path) >= kPathSize) {
        return;
    }
    std::strcpy(temporaryPath, path);
    pathSet = 1;
}

} // namespace reader
