// The writer binary when an input is swapped for a FIFO after it was checked
// (here: while the writer waits for the password): the FIFO is refused, not
// waited on.
#include "process_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Waits up to the deadline for the child; kills it when it is still running.
bool waitWithDeadline(pid_t child, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

// Whether the kernel says which system call a process is in
// (/proc/<pid>/syscall: "<number> <first argument> ...").
bool systemCallsVisible() {
    std::ifstream in("/proc/self/syscall");
    std::string line;
    return static_cast<bool>(std::getline(in, line));
}

// Waits until the child sits in read(2) on its standard input; false when it
// ends or does not get there.
bool waitForReadOfStandardInput(pid_t child) {
    const std::string path = "/proc/" + std::to_string(child) + "/syscall";
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        std::string line;
        if (std::getline(in, line) && line.rfind(reading, 0) == 0) {
            return true;
        }
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

TEST(InputSwap, AFifoSwappedInAfterTheCheckIsRefused) {
    if (!systemCallsVisible()) {
        GTEST_SKIP() << "/proc/<pid>/syscall cannot be read here";
    }
    reader_test::TemporaryDirectory directory;
    const std::string input = directory.file("a.txt");
    reader_test::writeFile(input, "alpha\n");
    int password[2];
    ASSERT_EQ(::pipe(password), 0);
    const std::string out = "-out=" + directory.file("doc");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(password[0], STDIN_FILENO);
        ::close(password[0]);
        ::close(password[1]);
        const char* argv[] = {TESMERA_WRITERC, out.c_str(),   "-username=u", "-passwordfromstdin",
                              "-rounds=1",     input.c_str(), nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(password[0]);
    // The inputs are checked before the password is read: once the writer
    // waits on the pipe, the swap comes after the check.
    ASSERT_TRUE(waitForReadOfStandardInput(child)) << "the writer never read its standard input";
    ASSERT_EQ(::unlink(input.c_str()), 0);
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    ASSERT_EQ(::write(password[1], "p\n", 2), 2);
    ::close(password[1]);
    int status = 0;
    ASSERT_TRUE(waitWithDeadline(child, status)) << "the writer waited on the FIFO";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_FALSE(reader_test::fileExists(directory.file("doc")));
}

} // namespace
