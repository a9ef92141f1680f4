// The cleanup on an ending signal while an entry's temporary is being created.
#include "reader/interrupt_cleanup.h"

#include "cli/progress_line.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using reader_test::Outcome;

// A signal between the creation of the temporary and the recording of its
// name waits for the name, then removes the file and ends the process; when
// the creation fails, it ends the process all the same.
TEST(InterruptCleanup, SignalWhileTheTemporaryIsCreatedWaitsForItsName) {
    for (const bool created : {true, false}) {
        reader_test::TemporaryDirectory directory;
        const std::string path = directory.file("entry.tesmera-part");
        const Outcome outcome = reader_test::runInChild([&] {
            const reader::InterruptCleanup cleanup;
            reader::beginInterruptTemporaryCreation();
            ::raise(SIGINT);
            if (created) {
                const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
                if (fd < 0) {
                    return 2;
                }
                ::close(fd);
            }
            std::printf("held");
            std::fflush(stdout);
            reader::setInterruptTemporaryPath(created ? path.c_str() : nullptr);
            std::printf(" and survived");
            std::fflush(stdout);
            return 3;
        });
        EXPECT_EQ(outcome.signal, SIGINT) << created;
        EXPECT_EQ(outcome.out, "held") << created;
        EXPECT_FALSE(reader_test::fileExists(path)) << created;
    }
}

// Every signal whose default action ends the process removes the named
// temporary and erases the progress line, then ends the process as itself.
TEST(InterruptCleanup, EveryEndingSignalRemovesTheTemporaryAndErasesTheLine) {
    for (const int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGVTALRM,
          SIGPROF, SIGABRT, SIGSEGV, SIGBUS, SIGTRAP, SIGSYS, SIGRTMIN + 2, SIGRTMAX}) {
        SCOPED_TRACE(signal);
        reader_test::TemporaryDirectory directory;
        const std::string path = directory.file(".tesmera-part");
        reader_test::TerminalChild child([&] {
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const reader::InterruptCleanup cleanup;
            cli::ProgressLine line(stderr, 1u << 30, cli::ProgressLine::Written::shown);
            line.advance(1u << 28);
            reader::beginInterruptTemporaryCreation();
            const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (fd < 0) {
                return 2;
            }
            ::close(fd);
            reader::setInterruptTemporaryPath(path.c_str());
            ::raise(signal);
            return 3;
        });
        ASSERT_TRUE(child.waitForTerminal("MiB written"));
        const Outcome outcome = child.finish();
        EXPECT_EQ(outcome.signal, signal);
        EXPECT_FALSE(reader_test::fileExists(path));
        const std::string& terminal = child.terminalOutput();
        ASSERT_GE(terminal.size(), 2u);
        EXPECT_EQ(terminal.back(), '\r') << "the line was erased";
    }
}

// A signal ignored before the cleanup began stays ignored.
TEST(InterruptCleanup, IgnoredSignalStaysIgnored) {
    const Outcome outcome = reader_test::runInChild([] {
        std::signal(SIGUSR1, SIG_IGN);
        const reader::InterruptCleanup cleanup;
        ::raise(SIGUSR1);
        return 4;
    });
    EXPECT_EQ(outcome.exitStatus, 4);
}

} // namespace
