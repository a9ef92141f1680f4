/*
 * Turns the byte counts of a decode into progress lines on a descriptor. advance adds to an atomic
 * count without a lock; the thread that then gets writing_ decides whether a line is due, and
 * writeLine formats and sends it. The first failed write sets broken_, which silences the feed for
 * good.
 */
#include "reader/progress_feed.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace reader {
namespace {

// A reader that went away must not end the decode with SIGPIPE: the signal is
// held back for the write and, when the write raised it, taken again unless
// it was already waiting before (then it belongs to someone else).
bool writeWithoutSigpipe(int fd, const char* text, size_t length) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t saved;
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &saved);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    bool complete = true;
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 counts as failure too, otherwise the loop could spin without progress.
        if (written <= 0) {
            complete = false;
            break;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
    if (!complete && errno == EPIPE && !alreadyPending) {
        const struct timespec noWait = {0, 0};
        // Must come before the old mask is restored, or the pending signal would be delivered
        // then.
        sigtimedwait(&pipeOnly, nullptr, &noWait);
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return complete;
}

} // namespace

ProgressFeed::ProgressFeed(int fd, uint64_t totalBytes) : fd_(fd), total_(totalBytes) {
    const int flags = ::fcntl(fd_, F_GETFD);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFD, flags | FD_CLOEXEC);
    }
    const std::lock_guard<std::mutex> lock(writing_);
    writeLine(0);
}

ProgressFeed::~ProgressFeed() {
    const std::lock_guard<std::mutex> lock(writing_);
    // The last counts may have gone unreported, because the interval had not passed or another
    // thread held the lock.
    const uint64_t done = done_.load(std::memory_order_relaxed);
    if (done != written_) {
        writeLine(done);
    }
}

void ProgressFeed::advance(uint64_t bytes) {
    const uint64_t done = done_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::unique_lock<std::mutex> lock(writing_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    // The line that reaches the total skips the interval; a total of 0 means unknown and never
    // counts as reached.
    const bool allRead = total_ != 0 && done >= total_;
    if (!allRead && Clock::now() - lastLine_ < kInterval) {
        return;
    }
    if (done != written_) {
        writeLine(done);
    }
}

void ProgressFeed::writeLine(uint64_t done) {
    if (broken_) {
        return;
    }
    char line[64];
    // Two 20-digit numbers make 51 characters, so the buffer holds any pair of counts.
    const int length = std::snprintf(line, sizeof line, "progress %llu %llu\n",
                                     static_cast<unsigned long long>(done),
                                     static_cast<unsigned long long>(total_));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof line) {
        return;
    }
    broken_ = !writeWithoutSigpipe(fd_, line, static_cast<size_t>(length));
    written_ = done;
    lastLine_ = Clock::now();
}

} // namespace reader
