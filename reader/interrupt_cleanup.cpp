#include "reader/interrupt_cleanup.h"

#include <cstring>
#include <unistd.h>

namespace reader {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kPathSize = 4096;

// Read by the handler: the path is complete whenever pathSet is 1.
char temporaryPath[kPathSize];
volatile sig_atomic_t pathSet = 0;
volatile sig_atomic_t progressWidth = 0;

void eraseProgress() {
    static const char blanks[] = "                                ";
    int left = progressWidth;
    if (left <= 0) {
        return;
    }
    ssize_t ignored = ::write(STDERR_FILENO, "\r", 1);
    while (left > 0) {
        const int room = static_cast<int>(sizeof blanks - 1);
        const int chunk = left < room ? left : room;
        ignored = ::write(STDERR_FILENO, blanks, static_cast<size_t>(chunk));
        left -= chunk;
    }
    ignored = ::write(STDERR_FILENO, "\r", 1);
    (void)ignored;
}

// Only async-signal-safe calls: unlink, write, sigaction, raise.
void onTerminatingSignal(int signal) {
    if (pathSet != 0) {
        ::unlink(temporaryPath);
    }
    eraseProgress();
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
    progressWidth = 0;
}

void setInterruptTemporaryPath(const char* path) {
    pathSet = 0;
    if (path == nullptr || std::strlen(path) >= kPathSize) {
        return;
    }
    std::strcpy(temporaryPath, path);
    pathSet = 1;
}

void setInterruptProgressWidth(int width) {
    progressWidth = width;
}

} // namespace reader
