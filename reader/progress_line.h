// ProgressLine: one self-updating line on a terminal, "<read> of <total> MiB,
// percent, <written> MiB written, rate", redrawn in place with a carriage
// return and erased at the end (and by InterruptCleanup on a signal).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace reader {

class ProgressLine final {
public:
    // Documents above this size show progress (when standard error is a terminal).
    static constexpr uint64_t kThresholdBytes = 8ull * 1024 * 1024;

    ProgressLine(std::FILE* terminal, uint64_t totalBytes);
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws at most every tenth of a second, and whenever the percentage changes.
    void advance(uint64_t bytes);
    // Bytes handed to the output, shown next to the document's bytes read.
    void addWritten(uint64_t bytes) { written_ += bytes; }
    // The key derivation is over: the rate counts from here, so the seconds
    // it took do not make the decode look slow.
    void keyReady();
    // Removes the line, leaving the cursor where it began.
    void erase();

private:
    using Clock = std::chrono::steady_clock;

    void draw();

    std::FILE* terminal_;
    uint64_t total_;
    uint64_t done_ = 0;
    uint64_t written_ = 0;
    uint64_t rateBase_ = 0; // bytes read when the rate's clock started
    int shownPercent_ = -1;
    int shownWidth_ = 0;
    Clock::time_point started_;
    Clock::time_point drawn_;
};

} // namespace reader
