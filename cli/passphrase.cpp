#include "cli/passphrase.h"

#include "cli/credential_line.h"
#include "security/common/secure_wipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

// Signals after which the terminal must not stay silent: SIGTSTP, which
// stops the process (the read starts over once it continues), and every
// asynchronous signal whose default action ends the process.
constexpr int kTerminatingSignals[] = {SIGHUP,    SIGINT,    SIGQUIT, SIGABRT, SIGUSR1,
                                       SIGUSR2,   SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU,
                                       SIGXFSZ,   SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
                                       SIGSTKFLT,
#endif
                                       SIGTSTP};
constexpr size_t kFixedCount = sizeof kTerminatingSignals / sizeof kTerminatingSignals[0];
// The real-time signals end the process too; their range is known at run time.
constexpr size_t kMaxRealTimeCount = 64;
constexpr size_t kWatchedCapacity = kFixedCount + kMaxRealTimeCount;

struct WatchedSignals {
    int numbers[kWatchedCapacity];
    size_t count = 0;
};

WatchedSignals watchedSignals() {
    WatchedSignals watched;
    for (const int signal : kTerminatingSignals) {
        watched.numbers[watched.count++] = signal;
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && watched.count < kWatchedCapacity; ++signal) {
        watched.numbers[watched.count++] = signal;
    }
    return watched;
}

volatile sig_atomic_t caughtSignal = 0;

extern "C" void recordSignal(int signal) {
    caughtSignal = signal;
}

// The synchronous faults cannot wait for the read loop: their handler gives
// the terminal back itself, and the fault then takes its usual course.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
constexpr size_t kFaultCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

// What that handler needs, set while echo is off (one terminal read at a
// time): the settings are complete before the flag says so.
int faultTerminalFd = -1;
struct termios faultTerminalSettings = {};
volatile sig_atomic_t faultTerminalSilenced = 0;
struct sigaction faultSaved[kFaultCount] = {};

extern "C" void restoreTerminalOnFault(int signal) {
    if (faultTerminalSilenced != 0) {
        faultTerminalSilenced = 0;
        ::tcsetattr(faultTerminalFd, TCSANOW, &faultTerminalSettings);
        (void)!::write(faultTerminalFd, "\n", 1); // the line end the user did not see
    }
    for (size_t index = 0; index < kFaultCount; ++index) {
        if (kFaultSignals[index] == signal) {
            ::sigaction(signal, &faultSaved[index], nullptr); // SA_RESETHAND left the default
        }
    }
    // Pending until this handler returns, then taken with the process's own
    // disposition: a signal sent with kill(2) ends the process as it would
    // have, and a real fault would recur anyway.
    ::raise(signal);
}

// Owns the terminal descriptor and the signal dispositions for one attempt.
class TerminalSession {
public:
    TerminalSession()
        : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)), owned_(true),
          signals_(watchedSignals()) {}
    // A terminal the caller has open (standard input); it stays open.
    explicit TerminalSession(int fd) : fd_(fd), owned_(false), signals_(watchedSignals()) {}
    ~TerminalSession() {
        restoreEcho();
        restoreSignals();
        if (owned_ && fd_ >= 0) {
            ::close(fd_);
        }
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool opened() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // The watched signals stay blocked except while waitForInput waits, so
    // one that arrives just before a read cannot slip past it: it is taken
    // in the wait, which then returns with EINTR.
    void catchSignals() {
        struct sigaction action = {};
        action.sa_handler = recordSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the wait must return with EINTR
        sigset_t blocked;
        sigemptyset(&blocked);
        for (size_t index = 0; index < signals_.count; ++index) {
            const int signal = signals_.numbers[index];
            watched_[index] = false;
            if (::sigaction(signal, nullptr, &saved_[index]) != 0) {
                continue;
            }
            // A signal the process ignores must not interrupt the read either.
            if (saved_[index].sa_handler == SIG_IGN) {
                continue;
            }
            sigaddset(&blocked, signal);
            watched_[index] = ::sigaction(signal, &action, nullptr) == 0;
        }
        ::sigprocmask(SIG_BLOCK, &blocked, &savedMask_);
        catchFaults();
        signalsCaught_ = true;
    }

    // Until the terminal has input (true), or a watched signal or an error
    // ends the wait (false, errno set).
    bool waitForInput() const {
        struct pollfd ready = {fd_, POLLIN, 0};
        return ::ppoll(&ready, 1, nullptr, &savedMask_) > 0;
    }

    bool silenceEcho() {
        if (::tcgetattr(fd_, &original_) != 0) {
            return false;
        }
        faultTerminalFd = fd_;
        faultTerminalSettings = original_;
        faultTerminalSilenced = 1;
        struct termios silent = original_;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        // Our own prompt drops what was typed before it; input typed ahead
        // on standard input is the caller's next line and must stay.
        const int when = owned_ ? TCSAFLUSH : TCSANOW;
        if (::tcsetattr(fd_, when, &silent) != 0) {
            faultTerminalSilenced = 0;
            return false;
        }
        echoSilenced_ = true;
        return true;
    }

    void restoreEcho() {
        if (!echoSilenced_) {
            return;
        }
        faultTerminalSilenced = 0;
        ::tcsetattr(fd_, TCSANOW, &original_);
        echoSilenced_ = false;
        // The user's line end was not echoed.
        writeText("\n");
    }

    void restoreSignals() {
        if (!signalsCaught_) {
            return;
        }
        for (size_t index = 0; index < signals_.count; ++index) {
            if (watched_[index]) {
                ::sigaction(signals_.numbers[index], &saved_[index], nullptr);
            }
        }
        for (size_t index = 0; index < kFaultCount; ++index) {
            if (faultWatched_[index]) {
                ::sigaction(kFaultSignals[index], &faultSaved[index], nullptr);
            }
        }
        // A signal still pending now meets the process's own disposition,
        // with the terminal already restored.
        ::sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
        signalsCaught_ = false;
    }

    void writeText(const char* text) const {
        size_t left = std::strlen(text);
        while (left > 0) {
            const ssize_t written = ::write(fd_, text, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return;
            }
            text += written;
            left -= static_cast<size_t>(written);
        }
    }

private:
    // SA_RESETHAND: a fault in the handler itself takes the default action.
    void catchFaults() {
        struct sigaction action = {};
        action.sa_handler = restoreTerminalOnFault;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        for (size_t index = 0; index < kFaultCount; ++index) {
            const int signal = kFaultSignals[index];
            faultWatched_[index] = ::sigaction(signal, nullptr, &faultSaved[index]) == 0 &&
                                   faultSaved[index].sa_handler != SIG_IGN &&
                                   ::sigaction(signal, &action, nullptr) == 0;
        }
    }

    int fd_;
    bool owned_;
    struct termios original_ = {};
    WatchedSignals signals_;
    struct sigaction saved_[kWatchedCapacity] = {};
    bool watched_[kWatchedCapacity] = {};
    bool faultWatched_[kFaultCount] = {};
    bool echoSilenced_ = false;
    sigset_t savedMask_ = {};
    bool signalsCaught_ = false;
};

enum class LineResult { complete, interrupted, failed };

// Reads up to the line end, keeping at most capacity - 1 characters; the rest
// of a long line is read and dropped so that it cannot become the next input.
// A line with no end within kLineReadBound bytes fails with EMSGSIZE, read no
// further.
LineResult readLine(const TerminalSession& terminal, char* line, size_t capacity, size_t& length,
                    bool& overLong) {
    length = 0;
    overLong = false;
    size_t taken = 0;
    for (;;) {
        if (taken == kLineReadBound) {
            errno = EMSGSIZE;
            return LineResult::failed;
        }
        char byte = 0;
        const ssize_t got = terminal.waitForInput() ? ::read(terminal.fd(), &byte, 1) : -1;
        if (got < 0 && errno == EINTR) {
            if (caughtSignal != 0) {
                return LineResult::interrupted;
            }
            continue;
        }
        if (got < 0) {
            return LineResult::failed;
        }
        if (got == 0) {
            if (taken == 0) {
                errno = 0;
                return LineResult::failed;
            }
            return LineResult::complete;
        }
        ++taken;
        if (byte == '\n' || byte == '\r') {
            return LineResult::complete;
        }
        if (length + 1 < capacity) {
            line[length++] = byte;
        } else {
            overLong = true;
        }
        byte = 0;
    }
}

bool isStopSignal(int signal) {
    return signal == SIGTSTP;
}

// Before each byte of a line read from a silenced terminal: waits for input
// with the watched signals let through. A signal puts the terminal back and
// takes its course; after a stop and a continue the terminal is silenced
// again and the same line read on.
bool waitThroughSignals(void* context) {
    TerminalSession& terminal = *static_cast<TerminalSession*>(context);
    for (;;) {
        if (terminal.waitForInput()) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
        const int signal = caughtSignal;
        if (signal == 0) {
            continue;
        }
        caughtSignal = 0;
        terminal.restoreEcho();
        terminal.restoreSignals(); // a pending signal meets its own disposition here
        ::raise(signal);
        if (!isStopSignal(signal)) {
            errno = EINTR; // the caller handles it and survives: the read is given up
            return false;
        }
        terminal.catchSignals();
        if (!terminal.silenceEcho()) {
            return false;
        }
    }
}

} // namespace

LineStatus readSilentCredentialLine(int fd, SecretBuffer<kCredentialSize>& line, LongLine rule) {
    caughtSignal = 0;
    LineStatus status;
    int savedErrno = 0;
    {
        TerminalSession terminal(fd);
        terminal.catchSignals();
        if (!terminal.silenceEcho()) {
            savedErrno = errno;
            line.wipe();
            status = LineStatus::failed;
        } else {
            status = readCredentialLine(fd, line, rule, cli::ZeroByte::kept, &waitThroughSignals,
                                        &terminal);
            savedErrno = errno;
        }
    } // the terminal's settings and the signal dispositions are back here
    if (const int signal = caughtSignal; signal != 0) {
        caughtSignal = 0;
        ::raise(signal); // arrived just after the line was complete
    }
    errno = savedErrno;
    return status;
}

bool readPassphrase(const char* prompt, char (&result)[kCredentialSize]) {
    return readPassphrase(prompt, result, LongLine::truncate);
}

bool readPassphrase(const char* prompt, char (&result)[kCredentialSize], LongLine rule) {
    std::memset(result, 0, sizeof result);
    for (;;) {
        caughtSignal = 0;
        char line[kCredentialSize] = {};
        size_t length = 0;
        bool overLong = false;
        LineResult outcome;
        int savedErrno = 0;
        {
            TerminalSession terminal;
            if (!terminal.opened()) {
                return false;
            }
            terminal.catchSignals();
            // Echo goes off before the prompt appears, so that nothing typed
            // in answer to the prompt is ever shown.
            if (!terminal.silenceEcho()) {
                savedErrno = errno;
                outcome = LineResult::failed;
            } else {
                terminal.writeText(prompt);
                outcome = readLine(terminal, line, sizeof line, length, overLong);
                savedErrno = errno;
            }
        } // terminal settings and signal dispositions are back here
        const bool refused =
            outcome == LineResult::complete && overLong && rule == LongLine::refuse;
        if (outcome == LineResult::complete && !refused) {
            std::memcpy(result, line, length);
            result[length] = '\0';
        }
        security::secureWipe(line, sizeof line);
        const int signal = caughtSignal;
        if (signal != 0) {
            // Delivered now that the terminal is itself again, also when it
            // arrived just after the line was complete: a stop stops here, a
            // termination ends the process.
            ::raise(signal);
        }
        if (refused) {
            errno = EMSGSIZE;
            return false;
        }
        if (outcome == LineResult::complete) {
            return true;
        }
        if (outcome == LineResult::interrupted && isStopSignal(signal)) {
            continue; // continued after the stop: ask again
        }
        // Failed, or a caller that survives the signal sees an interrupted read.
        errno = outcome == LineResult::failed ? savedErrno : EINTR;
        return false;
    }
}

} // namespace cli
