// The progress line drawn into a memory stream: what it shows and when.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class ProgressLineTest : public ::testing::Test {
protected:
    ProgressLineTest() : stream_(open_memstream(&buffer_, &size_)) {}
    ~ProgressLineTest() override {
        std::fclose(stream_);
        std::free(buffer_);
    }
    std::string shown() {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* stream_;
};

constexpr uint64_t kMiB = 1024 * 1024;
// The reader's line, which shows the bytes written beside those read.
constexpr auto kWithWritten = cli::ProgressLine::Written::shown;

TEST_F(ProgressLineTest, ShowsBytesWrittenAndNoRateInTheFirstSecond) {
    cli::ProgressLine line(stream_, 100 * kMiB, kWithWritten);
    line.restartRate();
    line.addWritten(30 * kMiB);
    line.advance(10 * kMiB);
    EXPECT_EQ(shown(), "\r10.0 of 100.0 MiB   10%  30.0 MiB written");
}

// The rate counts from the end of the key derivation, and only the bytes
// read since then: a slow derivation does not drag it down.
TEST_F(ProgressLineTest, RateLeavesTheKeyDerivationOut) {
    cli::ProgressLine line(stream_, 100 * kMiB, kWithWritten);
    line.advance(1 * kMiB); // the preamble's block, before the key
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    line.restartRate();
    line.advance(1 * kMiB);
    EXPECT_EQ(shown().find("MiB/s"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    line.advance(10 * kMiB);
    const std::string text = shown();
    const size_t rate = text.rfind("MiB written  ");
    ASSERT_NE(rate, std::string::npos) << text;
    // 11 MiB in about 1.1 s: under 10.0 MiB/s, and never near 12 MiB / 2.2 s.
    const double perSecond = std::atof(text.c_str() + rate + 13);
    EXPECT_GT(perSecond, 7.0) << text;
    EXPECT_LT(perSecond, 10.1) << text;
}

// The writer's line: no bytes-written part.
TEST_F(ProgressLineTest, WithoutWrittenShowsDoneAndPercentOnly) {
    cli::ProgressLine line(stream_, 100 * kMiB);
    line.addWritten(30 * kMiB);
    line.advance(10 * kMiB);
    EXPECT_EQ(shown(), "\r10.0 of 100.0 MiB   10%");
}

TEST_F(ProgressLineTest, EraseBlanksTheWholeLine) {
    {
        cli::ProgressLine line(stream_, 100 * kMiB, kWithWritten);
        line.advance(50 * kMiB);
    }
    const std::string text = shown();
    const std::string drawn = "\r50.0 of 100.0 MiB   50%  0.0 MiB written";
    EXPECT_EQ(text, drawn + "\r" + std::string(drawn.size() - 1, ' ') + "\r");
}

} // namespace
