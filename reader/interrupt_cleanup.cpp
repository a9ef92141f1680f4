#include "reader/interrupt_cleanup.h"

#include "cli/progress_line.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace reader {
namespace {

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP
// (which no handler sees) and SIGXFSZ (ignored meanwhile). A fault (SIGSEGV
// and its kin) raised by the code itself recurs once the handler has put the
// default action back, and ends the process as it would have.
constexpr int kFixedSignals[] = {SIGHUP,    SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                 SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
                                 SIGSTKFLT,
#endif
                                 SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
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

// A fault returned from would only recur: it is never held back.
bool isFault(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
           signal == SIGTRAP || signal == SIGSYS;
}

// Only async-signal-safe calls: unlink, write, sigaction, raise.
void onTerminatingSignal(int signal) {
    if (!isFault(signal) && holdDuringCreation(signal)) {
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

struct SignalList {
    SignalList() {
        for (const int signal : kFixedSignals) {
            numbers[count++] = signal;
        }
        for (int signal = SIGRTMIN; signal <= SIGRTMAX && count < kCapacity; ++signal) {
            numbers[count++] = signal;
        }
    }
    static constexpr size_t kCapacity = InterruptCleanup::kMaxSignals;
    int numbers[kCapacity] = {};
    size_t count = 0;
};

} // namespace

const int* InterruptCleanup::signals(size_t& count) {
    static const SignalList list;
    count = list.count;
    return list.numbers;
}

InterruptCleanup::InterruptCleanup() {
    size_t count = 0;
    const int* handled = signals(count);
    struct sigaction action = {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < count; ++i) {
        sigaddset(&action.sa_mask, handled[i]);
    }
    for (size_t i = 0; i < count; ++i) {
        ::sigaction(handled[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN) {
            ::sigaction(handled[i], &action, nullptr);
        }
    }
    count_ = count;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previousFileSize_);
}

InterruptCleanup::~InterruptCleanup() {
    size_t count = 0;
    const int* handled = signals(count);
    for (size_t i = 0; i < count_; ++i) {
        ::sigaction(handled[i], &previous_[i], nullptr);
    }
    ::sigaction(SIGXFSZ, &previousFileSize_, nullptr);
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
