// ProgressLine: one self-updating line on a terminal, "<done> of <total>
// MiB, percent, rate", redrawn in place with a carriage return and erased at
// the end. The programs show it only on a terminal and only for work larger
// than kThresholdBytes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace cli {

class ProgressLine final {
public:
    // Work above this size shows progress (when standard error is a terminal).
    static constexpr uint64_t kThresholdBytes = 8ull * 1024 * 1024;

    // Whether a run of totalBytes on terminal shows a line at all.
    static bool wanted(std::FILE* terminal, uint64_t totalBytes);

    ProgressLine(std::FILE* terminal, uint64_t totalBytes);
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Counts bytes done; redraws at most every tenth of a second and whenever
    // the percentage changes. Safe to call from several threads: a thread
    // that finds another one drawing leaves the drawing to it.
    void advance(uint64_t bytes);
    // Removes the line, leaving the cursor where it began.
    void erase();
    // For a handler of a signal that ends the process: removes the line that
    // is shown (only write(2), so safe there). One line is shown at a time.
    static void eraseOnSignal();

private:
    using Clock = std::chrono::steady_clock;

    void draw(uint64_t done, Clock::time_point now);

    std::FILE* terminal_;
    const uint64_t total_;
    std::atomic<uint64_t> done_{0};
    std::mutex drawing_; // guards everything below
    int shownPercent_ = -1;
    int shownWidth_ = 0;
    Clock::time_point started_;
    Clock::time_point drawn_;
};

} // namespace cli
