#include "reader/interrupt_cleanup.h"

#include "cli/progress_line.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace reader {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kPathSize = 4096;

// Read by the handler: the path is complete whenever pathSet is 1.
char temporaryPath[kPathSize];
std::atomic<int> pathSet{0};

// While a temporary is being created its name is not recorded yet, so a
// signal then is held back: kNotCreating, kCreating, or the held signal's
// number plus kHeldBase.
constexpr int kNotCreating = 0;
constexpr int kCreating = 1;
constexpr int kHeldBase = 2;
std::atomic<int> creation{kNotCreating};
static_assert(std::atomic<int>::is_always_lock_free, "used by the signal handler");

// True when the signal is held back for the thread creating a temporary.
bool holdDuringCreation(int signal) {
    int state = creation.load();
    while (state == kCreating) {
        if (creation.compare_exchange_weak(state, kHeldBase + signal)) {
            return true;
        }
    }
    return state != kNotCreating; // one held signal is enough to end the process
}

// Only async-signal-safe calls: unlink, write, sigaction, raise.
void onTerminatingSignal(int signal) {
    if (holdDuringCreation(signal)) {
        return;
    }
    if (pathSet.load() != 0) {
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
    pathSet.store(0);
    creation.store(kNotCreating);
}

void beginInterruptTemporaryCreation() {
    creation.store(kCreating);
}

void setInterruptTemporaryPath(const char* path) {
    pathSet.store(0);
    if (path != nullptr && std::strlen(path) < kPathSize) {
        std::strcpy(temporaryPath, path);
        pathSet.store(1);
    }
    // A signal held back while the file was created is taken now that the
    // handler knows its name.
    const int state = creation.exchange(kNotCreating);
    if (state >= kHeldBase) {
        ::raise(state - kHeldBase);
    }
}

} // namespace reader
