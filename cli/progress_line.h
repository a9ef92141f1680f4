// ProgressLine: one self-updating line on a terminal, "<done> of <total>
// MiB, percent[, <written> MiB written], rate", redrawn in place with a
// carriage return and erased at the end. Both programs show it only on a
// terminal and only for work larger than kThresholdBytes: the reader counts
// the document's bytes read and the bytes it writes, the writer its inputs.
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

    enum class Written { hidden, shown };

    ProgressLine(std::FILE* terminal, uint64_t totalBytes, Written written = Written::hidden);
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Counts bytes done; redraws at most every tenth of a second and whenever
    // the percentage changes. Safe to call from several threads: a thread
    // that finds another one drawing leaves the drawing to it.
    void advance(uint64_t bytes);
    // Bytes handed to the output, shown (with Written::shown) next to those done.
    void addWritten(uint64_t bytes) { written_.fetch_add(bytes, std::memory_order_relaxed); }
    // The rate counts from here, and only the bytes done from here: work
    // before it (a key derivation) does not make what follows look slow.
    void restartRate();
    // Removes the line, leaving the cursor where it began.
    void erase();
    // For a handler of a signal that ends the process: removes the line that
    // is shown (only write(2), so safe there). One line is shown at a time.
    // A draw under way on another thread is waited for, and no line of this
    // process draws again: what the handler erased stays erased.
    static void eraseOnSignal();

private:
    using Clock = std::chrono::steady_clock;

    void draw(uint64_t done, Clock::time_point now);

    std::FILE* terminal_;
    const uint64_t total_;
    const Written writtenShown_;
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> written_{0};
    std::mutex drawing_;    // guards everything below
    uint64_t rateBase_ = 0; // done when the rate's clock started
    int shownPercent_ = -1;
    int shownWidth_ = 0;
    Clock::time_point started_;
    Clock::time_point drawn_;
};

} // namespace cli
