#include "cli/progress_line.h"

#include <algorithm>
#include <cstdarg>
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
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");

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
    // Noted before any of it reaches the terminal, so that a signal which
    // ends the process once the line shows finds it to erase.
    noteShown(terminal_, shownWidth_);
    std::fwrite(line.data(), 1, line.size(), terminal_);
    std::fflush(terminal_);
}

void ProgressLine::erase() {
    const std::lock_guard<std::mutex> lock(drawing_);
    if (shownWidth_ == 0) {
        return;
    }
    std::fprintf(terminal_, "\r%*s\r", shownWidth_, "");
    std::fflush(terminal_);
    shownWidth_ = 0;
    noteShown(terminal_, 0);
}

} // namespace cli
