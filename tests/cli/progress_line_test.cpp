// The progress line drawn into a memory stream: what it shows and when.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// What the line's file holds: the signal handler writes past the stream.
std::string contentsOf(std::FILE* file) {
    std::fflush(file);
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(::fileno(file), buffer, sizeof buffer, at);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

// The handler of an ending signal runs on one thread while another keeps
// drawing: once the handler has erased the line, nothing is drawn over it,
// neither by the drawing thread nor by the line's own erase at its end. In
// a child, since the handler's erase closes the line for the whole process.
TEST(ProgressLineOnSignal, NothingIsDrawnAfterTheHandlerErased) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::FILE* file = std::tmpfile();
        if (file == nullptr) {
            ::_exit(2);
        }
        size_t afterErase = 0;
        {
            // The percentage changes every ten steps, so the drawer draws all along.
            constexpr uint64_t kTotal = 100000;
            constexpr uint64_t kStep = 100;
            cli::ProgressLine line(file, kTotal);
            std::atomic<bool> erased{false};
            std::atomic<bool> drawnOnce{false};
            std::thread drawer([&] {
                for (uint64_t done = 0; done < kTotal; done += kStep) {
                    line.advance(kStep);
                    drawnOnce.store(true);
                    // Half of the line is left to draw once the erase is done.
                    while (done == kTotal / 2 && !erased.load()) {
                        std::this_thread::yield();
                    }
                }
            });
            while (!drawnOnce.load()) {
                std::this_thread::yield();
            }
            cli::ProgressLine::eraseOnSignal();
            afterErase = contentsOf(file).size();
            erased.store(true);
            drawer.join();
        }
        const std::string text = contentsOf(file);
        if (text.size() != afterErase) {
            ::_exit(3); // drawn after the erase
        }
        // "\r", the blanks over the line, "\r".
        const size_t blankStart = text.size() < 3 ? 0 : text.find_last_not_of(' ', text.size() - 2);
        if (text.size() < 3 || text.back() != '\r' || blankStart == std::string::npos ||
            text[blankStart] != '\r' || blankStart + 2 >= text.size()) {
            ::_exit(4); // the erase is not what ends the file
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: drawn after the erase, 4: the erase is not last";
}

} // namespace
