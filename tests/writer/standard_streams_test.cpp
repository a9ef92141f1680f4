// The writer binary with standard output on /dev/full or closed: what it
// could not print ends the run with status 3 and a line on standard error.
#include "process_capture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using reader_test::Outcome;

// Runs the writer program in a child process whose standard output has been broken beforehand, and
// checks how it reports the loss. The helper starts the child and returns its Outcome; the test
// calls it for both kinds of breakage with a -help run and a run that writes a document, expecting
// the same status and the matching system error text each time.
Outcome runWriterWithOutput(const std::vector<std::string>& arguments, bool closed) {
    std::vector<std::string> argv = {TESMERA_WRITERC};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const reader_test::BrokenOutput output =
        closed ? reader_test::BrokenOutput::closed : reader_test::BrokenOutput::devFull;
    return reader_test::runInChild([&] {
        // Status 126 marks a child that could not break its output, so it cannot pass for the
        // expected 3.
        return reader_test::breakStandardOutput(output) ? reader_test::execProgram(argv) : 126;
    });
}

TEST(WriterStandardOutput, AFailedWriteEndsWithStatusThree) {
    reader_test::TemporaryDirectory directory;
    reader_test::writeFile(directory.file("a.txt"), "alpha\n");
    const std::vector<std::vector<std::string>> runs = {
        {"-help"},
        {"-out=" + directory.file("doc"), "-username=u", "-password=p", "-rounds=1",
         directory.file("a.txt")},
    };
    for (const bool closed : {false, true}) {
        const std::string reason = closed ? "Bad file descriptor" : "No space left on device";
        for (const std::vector<std::string>& arguments : runs) {
            SCOPED_TRACE(reason + " " + arguments[0]);
            ::unlink(directory.file("doc").c_str());
            const Outcome outcome = runWriterWithOutput(arguments, closed);
            EXPECT_EQ(outcome.exitStatus, 3);
            EXPECT_EQ(outcome.err,
                      "tesmera-writerc: cannot write standard output: " + reason + "\n");
        }
    }
}

} // namespace
