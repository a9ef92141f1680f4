#include "cli/progress_line.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace cli {
namespace {

constexpr double kBytesPerMebibyte = 1024.0 * 1024.0;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// A rate over less time than this says more about the clock than the work.
constexpr double kFirstRateSeconds = 1.0;

int percentOf(uint64_t done, uint64_t total) {
    if (total == 0 || done >= total) {
        return 100;
    }
    return static_cast<int>(done * 100 / total);
}

double mebibytes(uint64_t bytes) {
    return static_cast<double>(bytes) / kBytesPerMebibyte;
}

// What a signal handler needs to erase the line: where it is and how wide.
std::atomic<int> signalFd{-1};
std::atomic<int> signalWidth{0};
// Set by the handler: no thread draws from then on.
std::atomic<bool> signalClosed{false};
// True while a thread writes to the line; that thread has the ending signals
// blocked, so the handler always runs elsewhere and can wait for it.
std::atomic<bool> signalDrawing{false};
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");
static_assert(std::atomic<bool>::is_always_lock_free, "read from signal handlers");

// Writing to the line: the calling thread takes no signal until it is done,
// and nothing is written once a handler has erased the line.
class DrawingSection final {
public:
    DrawingSection() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
        signalDrawing.store(true);
        open_ = !signalClosed.load();
    }
    ~DrawingSection() {
        signalDrawing.store(false);
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    DrawingSection(const DrawingSection&) = delete;
    DrawingSection& operator=(const DrawingSection&) = delete;

    bool open() const { return open_; }

private:
    sigset_t saved_;
    bool open_ = false;
};

void noteShown(std::FILE* terminal, int width) {
    signalFd.store(::fileno(terminal), std::memory_order_relaxed);
    signalWidth.store(width, std::memory_order_relaxed);
}

void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

__attribute__((format(printf, 2, 3))) void appendFormatted(std::string& line, const char* format,
                                                           ...) {
    char piece[96];
    va_list arguments;
    va_start(arguments, format);
    const int count = std::vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    if (count > 0) {
        line.append(piece, std::min(static_cast<size_t>(count), sizeof piece - 1));
    }
}

} // namespace

void ProgressLine::eraseOnSignal() {
    // Paired with DrawingSection: either the drawing thread sees the line
    // closed and writes nothing, or this handler sees it drawing and waits
    // until its write is complete. The handler never runs on a drawing
    // thread, which has the signal blocked.
    signalClosed.store(true);
    while (signalDrawing.load()) {
        ::sched_yield();
    }
    const int fd = signalFd.load(std::memory_order_relaxed);
    int width = signalWidth.load(std::memory_order_relaxed);
    if (fd < 0 || width <= 0) {
        return;
    }
    static const char kSpaces[] =
        "                                                                ";
    writeAll(fd, "\r", 1);
    while (width > 0) {
        const size_t piece = width < 64 ? static_cast<size_t>(width) : 64;
        writeAll(fd, kSpaces, piece);
        width -= static_cast<int>(piece);
    }
    writeAll(fd, "\r", 1);
    signalWidth.store(0, std::memory_order_relaxed);
}

bool ProgressLine::wanted(std::FILE* terminal, uint64_t totalBytes) {
    return totalBytes > kThresholdBytes && ::isatty(::fileno(terminal)) != 0;
}

ProgressLine::ProgressLine(std::FILE* terminal, uint64_t totalBytes, Written written)
    : terminal_(terminal), total_(totalBytes), writtenShown_(written), started_(Clock::now()),
      drawn_(started_) {}

void ProgressLine::restartRate() {
    const std::lock_guard<std::mutex> lock(drawing_);
    started_ = Clock::now();
    rateBase_ = done_.load(std::memory_order_relaxed);
}

void ProgressLine::advance(uint64_t bytes) {
    const uint64_t done = done_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::unique_lock<std::mutex> lock(drawing_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    const Clock::time_point now = Clock::now();
    const bool percentChanged = percentOf(done, total_) != shownPercent_;
    if (!percentChanged && now - drawn_ < kRedrawInterval) {
        return;
    }
    drawn_ = now;
    draw(done, now);
}

void ProgressLine::draw(uint64_t done, Clock::time_point now) {
    shownPercent_ = percentOf(done, total_);
    std::string line;
    appendFormatted(line, "\r%.1f of %.1f MiB  %3d%%", mebibytes(done), mebibytes(total_),
                    shownPercent_);
    if (writtenShown_ == Written::shown) {
        appendFormatted(line, "  %.1f MiB written",
                        mebibytes(written_.load(std::memory_order_relaxed)));
    }
    const double seconds = std::chrono::duration<double>(now - started_).count();
    if (seconds >= kFirstRateSeconds) {
        appendFormatted(line, "  %.1f MiB/s", mebibytes(done - rateBase_) / seconds);
    }
    // A shorter line than the last one must not leave the old tail behind.
    const int drawn = line.empty() ? 0 : static_cast<int>(line.size()) - 1;
    if (drawn < shownWidth_) {
        line.append(static_cast<size_t>(shownWidth_ - drawn), ' ');
    } else {
        shownWidth_ = drawn;
    }
    const DrawingSection section;
    if (!section.open()) {
        return;
    }
    noteShown(terminal_, shownWidth_);
    std::fwrite(line.data(), 1, line.size(), terminal_);
    std::fflush(terminal_);
}

void ProgressLine::erase() {
    const std::lock_guard<std::mutex> lock(drawing_);
    if (shownWidth_ == 0) {
        return;
    }
    const DrawingSection section;
    if (!section.open()) {
        return; // a signal handler has erased it
    }
    std::fprintf(terminal_, "\r%*s\r", shownWidth_, "");
    std::fflush(terminal_);
    shownWidth_ = 0;
    noteShown(terminal_, 0);
}

} // namespace cli
