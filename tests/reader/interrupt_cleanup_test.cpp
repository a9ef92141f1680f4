// The cleanup on an ending signal while an entry's temporary is being created.
#include "reader/interrupt_cleanup.h"

#include "process_capture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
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

} // namespace
