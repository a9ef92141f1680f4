/*
 * Carries progress figures from a child process to Qt signals through a pipe. The constructor
 * opens both ends and watches the reading one; placeInChild hands the writing end to the child,
 * and closeWritingEnd drops the parent's copy so that end of file can arrive. readAvailable joins
 * the bytes into lines, and drain does a last read before closing.
 */
#include "gui/progress_pipe.h"

#include <QSocketNotifier>

#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace gui {
namespace {

// Longer than any progress line: a reader that writes something else cannot make
// the front end hold an ever longer line.
constexpr qsizetype kLongestLine = 64;

// Moves `text` past the digits it read. A sign, a leading space or a value beyond 64 bits gives
// nullopt.
std::optional<uint64_t> takeNumber(std::string_view& text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

// Resetting to -1 lets the destructor run after closeWritingEnd or drain without closing a
// descriptor number twice.
void closeIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

// "progress 512 2048" gives {512, 2048}; a missing number, a second space or trailing text gives
// nullopt.
std::optional<ProgressCount> parseProgressLine(std::string_view line) {
    constexpr std::string_view kLabel = "progress ";
    if (line.substr(0, kLabel.size()) != kLabel) {
        return std::nullopt;
    }
    line.remove_prefix(kLabel.size());
    const std::optional<uint64_t> done = takeNumber(line);
    if (!done || line.empty() || line.front() != ' ') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    const std::optional<uint64_t> total = takeNumber(line);
    if (!total || !line.empty()) {
        return std::nullopt;
    }
    return ProgressCount{*done, *total};
}

ProgressPipe::ProgressPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // The reader's end blocks: it writes a line at a time and must not lose one.
    ::fcntl(writeFd_, F_SETFL, ::fcntl(writeFd_, F_GETFL) & ~O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ProgressPipe::readAvailable);
}

ProgressPipe::~ProgressPipe() {
    // The notifier goes first, so that it never watches a closed descriptor.
    notifier_.reset();
    closeIfOpen(readFd_);
    closeIfOpen(writeFd_);
}

void ProgressPipe::placeInChild() const {
    if (writeFd_ < 0) {
        return;
    }
    if (writeFd_ == kChildFd) {
        ::fcntl(kChildFd, F_SETFD, 0); // dup2 onto itself would keep close-on-exec
        return;
    }
    ::dup2(writeFd_, kChildFd);
}

void ProgressPipe::closeWritingEnd() {
    closeIfOpen(writeFd_);
}

void ProgressPipe::drain() {
    if (readFd_ < 0) {
        return;
    }
    readAvailable();
    notifier_.reset();
    closeIfOpen(readFd_);
}

void ProgressPipe::readAvailable() {
    char buffer[4096];
    // Several lines may arrive in one pass; only the newest valid one is signalled, after the
    // loop.
    std::optional<ProgressCount> last;
    for (;;) {
        const ssize_t count = ::read(readFd_, buffer, sizeof buffer);
        if (count <= 0) {
            if (count == 0 && notifier_ != nullptr) {
                // At end of file the descriptor stays readable, so an enabled notifier would keep
                // firing.
                notifier_->setEnabled(false); // the reader has closed its end
            }
            break;
        }
        pending_.append(buffer, count);
        qsizetype lineEnd = 0;
        while ((lineEnd = pending_.indexOf('\n')) >= 0) {
            const std::optional<ProgressCount> parsed = parseProgressLine(
                std::string_view(pending_.constData(), static_cast<size_t>(lineEnd)));
            if (parsed) {
                last = parsed;
            }
            pending_.remove(0, lineEnd + 1);
        }
        // Complete lines are already taken out, so this measures only the unfinished rest.
        if (pending_.size() > kLongestLine) {
            pending_.clear();
        }
    }
    if (last) {
        emit progressed(last->done, last->total);
    }
}

} // namespace gui
