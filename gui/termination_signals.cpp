/*
 * Carries signals into the Qt event loop through a pipe: the handler writes the number as one
 * byte, and a socket notifier reads it and emits received(). The pipe is file-level state because
 * a signal handler is given no object.
 */
#include "gui/termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <iterator>
#include <pthread.h>

#include <fcntl.h>
#include <unistd.h>

namespace gui {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
int notifyPipe[2] = {-1, -1};

void onSignal(int signal) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal to act on: this one may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(notifyPipe[1], &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    static_assert(std::size(kSignals) == kCount);
    // Non-blocking, so that a full pipe cannot hang the handler; close-on-exec, so that programs
    // started later do not inherit it.
    if (::pipe2(notifyPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        notifyPipe[0] = notifyPipe[1] = -1;
    }
    notifier_ = new QSocketNotifier(notifyPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        if (::read(notifyPipe[0], &number, 1) == 1) {
            emit received(number);
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kCount; ++i) {
        ::sigaction(kSignals[i], &action, &previous_[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    // Handlers go back before the pipe closes, or a late signal could write to a reused
    // descriptor.
    for (int i = 0; i < kCount; ++i) {
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    delete notifier_;
    for (int& end : notifyPipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

// The parent sees a real death by signal. Unblocking matters because raise() would leave a blocked
// signal pending.
void TerminationSignals::endBy(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal); // not reached unless the signal's default is to go on
}

} // namespace gui
