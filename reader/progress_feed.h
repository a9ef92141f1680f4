// ProgressFeed: the decode's progress for another program (-progressfd=N), as
// lines on a descriptor it opened for us:
//   progress <bytes read> <document size>
// in decimal, the size 0 when it is not known (a pipe). The first line comes
// before the decode reads anything, then at most one every kInterval, and the
// last one when the feed ends. Standard output is never touched.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace reader {

class ProgressFeed final {
public:
    static constexpr auto kInterval = std::chrono::milliseconds(100);

    // fd stays the caller's; it is marked close-on-exec so that the viewer the
    // reader starts later does not hold it open.
    ProgressFeed(int fd, uint64_t totalBytes);
    // Writes the final count.
    ~ProgressFeed();
    ProgressFeed(const ProgressFeed&) = delete;
    ProgressFeed& operator=(const ProgressFeed&) = delete;

    // Counts bytes read; safe from several threads (one that finds another
    // writing leaves the line to it).
    void advance(uint64_t bytes);

private:
    using Clock = std::chrono::steady_clock;

    void writeLine(uint64_t done);

    const int fd_;
    const uint64_t total_;
    std::atomic<uint64_t> done_{0};
    std::mutex writing_;   // guards everything below
    bool broken_ = false;  // the reading end is gone: nothing more is written
    uint64_t written_ = 0; // the count of the last line
    Clock::time_point lastLine_;
};

} // namespace reader
