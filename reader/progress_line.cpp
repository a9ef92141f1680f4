/*
 * Draws the progress of a decode on one terminal line. advance counts bytes and decides whether a
 * redraw is due, draw prints the line and remembers its width, and erase uses that width to blank
 * it. Each change of width is also passed to setInterruptProgressWidth.
 */
#include "reader/progress_line.h"

#include "reader/interrupt_cleanup.h"

namespace reader {
namespace {

constexpr double kBytesPerMebibyte = 1024.0 * 1024.0;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// A rate over less time than this says more about the clock than the decode.
constexpr double kFirstRateSeconds = 1.0;

int percentOf(uint64_t done, uint64_t total) {
    // An empty total must not be divided by, and a document that grows while being read stays at
    // 100. Otherwise the result is rounded down: 999 of 1000 gives 99.
    if (total == 0 || done >= total) {
        return 100;
    }
    return static_cast<int>(done * 100 / total);
}

} // namespace

ProgressLine::ProgressLine(std::FILE* terminal, uint64_t totalBytes)
    : terminal_(terminal), total_(totalBytes), started_(Clock::now()), drawn_(started_) {}

void ProgressLine::advance(uint64_t bytes) {
    done_ += bytes;
    const Clock::time_point now = Clock::now();
    // shownPercent_ starts at -1, which no percentage equals, so the first call draws at once.
    const bool percentChanged = percentOf(done_, total_) != shownPercent_;
    if (!percentChanged && now - drawn_ < kRedrawInterval) {
        return;
    }
    drawn_ = now;
    draw();
}

void ProgressLine::keyReady() {
    started_ = Clock::now();
    rateBase_ = done_;
}

void ProgressLine::draw() {
    shownPercent_ = percentOf(done_, total_);
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    const double doneMiB = static_cast<double>(done_) / kBytesPerMebibyte;
    int width = std::fprintf(terminal_, "\r%.1f of %.1f MiB  %3d%%  %.1f MiB written", doneMiB,
                             static_cast<double>(total_) / kBytesPerMebibyte, shownPercent_,
                             static_cast<double>(written_) / kBytesPerMebibyte);
    if (seconds >= kFirstRateSeconds && width > 0) {
        const double rate =
            static_cast<double>(done_ - rateBase_) / kBytesPerMebibyte / seconds;
        const int more = std::fprintf(terminal_, "  %.1f MiB/s", rate);
        width += more > 0 ? more : 0;
    }
    // A shorter line than the last one must not leave the old tail behind.
    const int drawn = width > 0 ? width - 1 : 0;
    if (drawn < shownWidth_) {
        // The padding keeps the line as wide as before, so shownWidth_ stays and never shrinks
        // until erase: 40 columns after 43 get three spaces.
        std::fprintf(terminal_, "%*s", shownWidth_ - drawn, "");
    } else {
        shownWidth_ = drawn;
    }
    std::fflush(terminal_);
    setInterruptProgressWidth(shownWidth_);
}

void ProgressLine::erase() {
    // Makes a second call harmless, such as the destructor's after an explicit erase.
    if (shownWidth_ == 0) {
        return;
    }
    std::fprintf(terminal_, "\r%*s\r", shownWidth_, "");
    std::fflush(terminal_);
    shownWidth_ = 0;
    setInterruptProgressWidth(0);
}

} // namespace reader
