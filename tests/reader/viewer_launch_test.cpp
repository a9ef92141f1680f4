// Launching an application on the first extracted file, with small shell
// scripts that record their arguments.
#include "reader/child_process.h"
#include "reader/viewer_launch.h"

#include "process_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using reader_test::fileExists;
using reader_test::Outcome;
using reader_test::readFile;
using reader_test::runInChild;
using reader_test::TemporaryDirectory;
using reader_test::writeFile;

constexpr int32_t kNotFound = -1876951038; // 0x90200002: the form of ENOENT

// Fixture whose scripts write down how they were called. They share one record file, so a test
// that launches repeatedly has to remove the record between launches to tell them apart.
class ViewerLaunch : public ::testing::Test {
protected:
    // A script that writes its argument count and arguments, one a line, to
    // record, then exits with status.
    std::string recorder(const std::string& name, int status, const std::string& before = "") {
        const std::string path = directory_.file(name);
        // The record is written under a temporary name and then moved, so once the file exists it
        // is complete; awaitRecord depends on that. For the single argument "a b" it holds "1\na
        // b\n", which shows that the argument was not split. The text in before runs ahead of the
        // recording and can hold it back.
        writeFile(path,
                  "#!/bin/sh\n" + before + "printf '%s\\n' \"$#\" \"$@\" > '" + record() +
                      ".tmp'\nmv '" + record() + ".tmp' '" + record() + "'\nexit " +
                      std::to_string(status) + "\n",
                  true);
        return path;
    }
    std::string record() const { return directory_.file("record"); }

    // Waits for a detached child's record (the child outlives the call).
    std::string awaitRecord() const {
        // Up to 2000 tries of 10 ms, so a launch that never records costs about 20 seconds and
        // does not hang the test.
        for (int attempt = 0; attempt < 2000 && !fileExists(record()); ++attempt) {
            ::usleep(10000);
        }
        return readFile(record());
    }

    TemporaryDirectory directory_;
};

TEST_F(ViewerLaunch, WaitingFormPassesThePathAsOneArgument) {
    // Status 3 is the application's own affair: the launch still has to report 0.
    const std::string program = recorder("viewer", 3);
    const std::string file = directory_.file("my document (1).pdf");
    EXPECT_EQ(reader::launchAndWait(program.c_str(), file.c_str()), 0);
    // Waited: the record is there as soon as the call returns.
    EXPECT_EQ(readFile(record()), "1\n" + file + "\n");
}

TEST_F(ViewerLaunch, WaitingFormReportsProgramsThatCannotRun) {
    // Status 255 is what the waiting form takes for a program that could not be started, so a
    // program that really ran and ended with 255 is reported as not found too.
    const std::string exits255 = recorder("exits255", 255);
    const std::string notExecutable = directory_.file("plain");
    // Written without the executable flag. The waiting form reports this as not found, while the
    // searching forms tell it apart as not runnable.
    writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    const std::string file = directory_.file("a.pdf");
    struct Row {
        std::string program;
        int32_t result;
    };
    const Row rows[] = {
        {exits255, kNotFound},      {directory_.file("missing"), kNotFound},
        {notExecutable, kNotFound}, {"", kNotFound},
        {"sh", kNotFound}, // no PATH search in the waiting form
    };
    for (const Row& row : rows) {
        EXPECT_EQ(reader::launchAndWait(row.program.c_str(), file.c_str()), row.result)
            << "[" << row.program << "]";
    }
    EXPECT_EQ(readFile(record()), "1\n" + file + "\n"); // exits255 did run
}

TEST_F(ViewerLaunch, DetachedFormSearchesPathAndReturnsBeforeTheApplicationEnds) {
    const std::string release = directory_.file("release");
    // Opening a fifo for reading blocks until someone opens it for writing, which makes the order
    // of events certain without any sleeping.
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    // The application blocks until the test opens the fifo for writing.
    recorder("bare-viewer", 0, "read line < '" + release + "'\n");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (directory_.path() + ":" + oldPath).c_str(), 1);
    const int32_t result = reader::launchDetached("bare-viewer", "the file.txt");
    ::setenv("PATH", oldPath.c_str(), 1);
    // PATH is already restored at this point, since a failed ASSERT leaves the test at once. It
    // also guards the write below, which would block for good if no script were there to read the
    // fifo.
    ASSERT_EQ(result, 0);
    // No race: the script cannot get to its recording before the fifo is opened.
    EXPECT_FALSE(fileExists(record()));
    writeFile(release, "go\n");
    EXPECT_EQ(awaitRecord(), "1\n./the file.txt\n");
}

// What execvp would not run is found before anything starts, in the detached
// form and with -wait alike: both report it, and no child prints anything.
TEST_F(ViewerLaunch, SearchingFormsReportWhatCannotBeRunBeforeStarting) {
    constexpr int32_t kNotRunnable = -1876951027; // 0x9020000D: the form of EACCES
    const std::string plain = directory_.file("plain");
    writeFile(plain, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::mkdir(directory_.file("folder").c_str(), 0700), 0);
    struct Row {
        std::string program;
        int32_t result;
    };
    // A name that is nowhere and a name that is found but cannot be run give different results,
    // whether the name is searched for or given as a path.
    const Row rows[] = {
        {"tesmera-no-such-viewer", kNotFound},
        {"", kNotFound},
        {directory_.file("missing"), kNotFound},
        {plain, kNotRunnable},
        {"plain", kNotRunnable},  // in PATH, but not executable
        {"folder", kNotRunnable}, // a folder in PATH is no program
    };
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (directory_.path() + ":" + oldPath).c_str(), 1);
    for (const Row& row : rows) {
        for (const bool waiting : {false, true}) {
            // Runs in a child so that everything printed by it and by its own children is
            // captured. The comparison is made there and comes back as status 0 or 1.
            const Outcome outcome = runInChild([&] {
                std::printf("buffered before the launch\n");
                const int32_t result =
                    waiting ? reader::launchAndWaitSearching(row.program.c_str(), "a.pdf")
                            : reader::launchDetached(row.program.c_str(), "a.pdf");
                return result == row.result ? 0 : 1;
            });
            EXPECT_EQ(outcome.exitStatus, 0) << "[" << row.program << "] " << waiting;
            // Standard output is a pipe here, so the line is still in the stdio buffer at the
            // launch. A forked copy that flushed it on its way out would print it a second time.
            EXPECT_EQ(outcome.out, "buffered before the launch\n");
            EXPECT_EQ(outcome.err, "");
        }
    }
    ::setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(ViewerLaunch, WaitSearchesPathAndWaits) {
    recorder("bare-viewer", 4);
    // The search path used here starts with a missing folder and an empty element, which stands
    // for the working directory; the search has to get past both to find the script.
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", ("/nonexistent::" + directory_.path() + ":" + oldPath).c_str(), 1);
    const int32_t result = reader::launchAndWaitSearching("bare-viewer", "the file.txt");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(result, 0); // exit status 4 is no failure
    // Read without polling, which shows that the call waited for the script to end.
    EXPECT_EQ(readFile(record()), "1\n./the file.txt\n");
}

// Checks the search alone, without starting anything. The result is a plain errno value, 0 for
// success, and not the form with the high bits that the launch functions return.
TEST(FindExecutable, FollowsTheSearchOfExecvp) {
    TemporaryDirectory directory;
    TemporaryDirectory later;
    writeFile(directory.file("tool"), "#!/bin/sh\n", true);
    writeFile(directory.file("quiet"), "#!/bin/sh\n");
    writeFile(later.file("quiet"), "#!/bin/sh\n", true);
    const std::string oldPath = std::getenv("PATH");
    struct Row {
        std::string path; // PATH while searching
        std::string name;
        int error;
        std::string found;
    };
    const std::string dir = directory.path();
    // A file that cannot be executed does not stop the search, as "quiet" is found in the second
    // folder; it is remembered, though, and gives EACCES instead of ENOENT when nothing better
    // follows.
    const Row rows[] = {
        {"/nonexistent:" + dir, "tool", 0, dir + "/tool"},
        {dir + ":" + later.path(), "quiet", 0, later.file("quiet")}, // the first is not executable
        {dir, "quiet", EACCES, ""},
        {"/bin", dir + "/tool", 0, dir + "/tool"}, // a name with "/" is not searched
        {dir, "./tool", ENOENT, ""},               // relative to the working directory
        {dir, "", ENOENT, ""},
    };
    for (const Row& row : rows) {
        ::setenv("PATH", row.path.c_str(), 1);
        std::string found;
        // PATH is changed just around this call, so each row starts from the same environment.
        const int error = reader::findExecutable(row.name.c_str(), found);
        ::setenv("PATH", oldPath.c_str(), 1);
        EXPECT_EQ(error, row.error) << row.name;
        // The found path has a checked meaning only on success; a failing row says nothing about
        // it.
        if (row.error == 0) {
            EXPECT_EQ(found, row.found) << row.name;
        }
    }
}

// start returns true, hence status 0, although the program does not exist: it reports that the
// child was created, and the failed exec shows only as the child's message.
TEST(ChildProcess, ReportsAFailedExecOnStandardError) {
    const Outcome outcome = runInChild([] {
        reader::ChildProcess child;
        // The argument list is variadic, so its end must be a null of pointer type; a bare nullptr
        // or 0 is avoided by the cast.
        return child.start("tesmera-no-such-viewer", 0, static_cast<const char*>(nullptr)) ? 0 : 1;
    });
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "Failed to create process: No such file or directory\n");
}

TEST_F(ViewerLaunch, ARelativePathIsPassedWithDotSlash) {
    const std::string program = recorder("viewer", 0);
    // PATH stays changed for the whole loop. The loop uses EXPECT, which carries on after a
    // failure, so the restoring line at the end is reached.
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (directory_.path() + ":" + oldPath).c_str(), 1);
    struct Row {
        const char* file;
        const char* passed;
    };
    // The prefix keeps a file name from being read as an option or as a web address. A path that
    // already starts with "/" or "./" is passed unchanged, and so is the doubled slash inside
    // "out//a.pdf".
    const Row rows[] = {{"-rf", "./-rf"},
                        {"--help", "./--help"},
                        {"-", "./-"},
                        {"a-b", "./a-b"},
                        {"https:evil.example", "./https:evil.example"},
                        {"out//a.pdf", "./out//a.pdf"},
                        {"./a.pdf", "./a.pdf"},
                        {"/tmp/a.pdf", "/tmp/a.pdf"}};
    for (const Row& row : rows) {
        // The old record is removed before each launch, or awaitRecord would return the previous
        // round's at once. The waiting form gets the full path since it does not search; the
        // detached one finds the bare name through PATH.
        for (const bool waiting : {true, false}) {
            ::unlink(record().c_str());
            const int32_t result = waiting ? reader::launchAndWait(program.c_str(), row.file)
                                           : reader::launchDetached("viewer", row.file);
            EXPECT_EQ(result, 0) << row.file;
            // Waiting for the record here also keeps a detached script from writing it late, into
            // the next round.
            EXPECT_EQ(awaitRecord(), "1\n" + std::string(row.passed) + "\n")
                << row.file << (waiting ? " waiting" : " detached");
        }
    }
    ::setenv("PATH", oldPath.c_str(), 1);
}

// The launch fails after text has been buffered; a child that ended through the normal exit would
// flush its copy of the buffer and the line would appear twice.
TEST_F(ViewerLaunch, WaitingFormDoesNotRepeatBufferedOutput) {
    const Outcome outcome = runInChild([&] {
        std::printf("buffered before the launch\n");
        return reader::launchAndWait(directory_.file("missing").c_str(), "a.pdf") == kNotFound ? 0
                                                                                               : 1;
    });
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "buffered before the launch\n");
}

TEST(SpawnProgram, ReturnsTheExitStatusOrTheFailure) {
    TemporaryDirectory directory;
    const std::string script = directory.file("status");
    // With "kill" the script ends itself by a signal; any other argument becomes its exit status.
    writeFile(script, "#!/bin/sh\n[ \"$1\" = kill ] && kill -TERM $$\nexit \"$1\"\n", true);
    struct Row {
        const char* argument;
        int result;
        int error; // expected errno when the result is -1
    };
    // Statuses up to 254 come back as they are, 255 counts as a failed start with ENOENT in errno,
    // and an end by signal comes back as 0.
    const Row rows[] = {
        {"0", 0, 0}, {"7", 7, 0}, {"254", 254, 0}, {"255", -1, ENOENT}, {"kill", 0, 0}};
    for (const Row& row : rows) {
        char* argv[] = {const_cast<char*>(script.c_str()), const_cast<char*>(row.argument),
                        nullptr};
        // Cleared so that an ENOENT left from an earlier call cannot satisfy the check below.
        errno = 0;
        EXPECT_EQ(reader::spawnProgram(script.c_str(), true, argv, nullptr), row.result)
            << row.argument;
        if (row.result == -1) {
            EXPECT_EQ(errno, row.error);
        }
    }
}

TEST(SpawnProgram, PassesTheGivenEnvironment) {
    TemporaryDirectory directory;
    const std::string script = directory.file("env");
    const std::string out = directory.file("out");
    // The script gets by with what the shell has built in, because the environment given to it
    // holds no PATH. Without a line feed in the format the file holds the bare value.
    writeFile(script, "#!/bin/sh\nprintf '%s' \"$TESMERA_PROBE\" > '" + out + "'\n", true);
    char* argv[] = {const_cast<char*>(script.c_str()), nullptr};
    // An array and not a literal, since the environment is passed as pointers to modifiable
    // characters.
    char probe[] = "TESMERA_PROBE=given";
    char* environment[] = {probe, nullptr};
    EXPECT_EQ(reader::spawnProgram(script.c_str(), true, argv, environment), 0);
    EXPECT_EQ(readFile(out), "given");
}

// The error number is kept in the low bits under 0x90200000: EBADF, 9, becomes 0x90200009,
// negative as a signed number. Zero stays zero, so a result can be tested for success directly.
TEST(SystemErrorForm, SetsTheHighBitsAndKeepsZero) {
    EXPECT_EQ(reader::systemErrorForm(ENOENT), kNotFound);
    EXPECT_EQ(reader::systemErrorForm(EBADF), static_cast<int32_t>(0x90200009u));
    EXPECT_EQ(reader::systemErrorForm(0), 0);
}

// The descriptor is passed by reference and set to -1 once closed, which makes a second close a
// harmless 0. When closing fails, the variable keeps its number.
TEST(CloseDescriptor, ClosesOnceAndKeepsAFailedDescriptor) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    int fd = ends[0];
    EXPECT_EQ(reader::closeDescriptor(fd), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(reader::closeDescriptor(fd), 0);
    // The number is still free because nothing is opened between the two closes; a descriptor
    // opened there could take the same number and be closed by mistake.
    int stale = ends[0]; // closed above
    EXPECT_EQ(reader::closeDescriptor(stale), reader::systemErrorForm(EBADF));
    EXPECT_EQ(stale, ends[0]);
    ::close(ends[1]);
}

TEST(ChildProcess, ConnectsTheSelectedStreamsToPipes) {
    reader::ChildProcess child;
    ASSERT_TRUE(child.start("tr",
                            reader::ChildProcess::kPipeInput | reader::ChildProcess::kPipeOutput,
                            "a-z", "A-Z", static_cast<const char*>(nullptr)));
    EXPECT_GT(child.pid(), 0);
    // Standard error was not selected, so it has no pipe and no descriptor.
    EXPECT_EQ(child.errorDescriptor(), -1);
    const std::string text = "through the pipes\n";
    // 18 bytes fit into the pipe's buffer, so the write cannot block although nothing has been
    // read from the other side yet.
    ASSERT_EQ(::write(child.inputDescriptor(), text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
    // tr ends only at the end of its input. With this end still open it would keep waiting, and
    // the read loop below would never finish.
    EXPECT_EQ(child.closeInput(), 0);
    EXPECT_EQ(child.inputDescriptor(), -1);
    std::string received;
    char buffer[256];
    ssize_t got;
    // One read may return just a part of the output, so the loop goes on until tr has ended and
    // read gives 0.
    while ((got = ::read(child.outputDescriptor(), buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(received, "THROUGH THE PIPES\n");
}

TEST(ChildProcess, CutsTheArgumentVectorAt1024Entries) {
    TemporaryDirectory directory;
    const std::string script = directory.file("count");
    const std::string out = directory.file("out");
    writeFile(script, "#!/bin/sh\nprintf '%s %s' \"$#\" \"$1\" > '" + out + "'\n", true);
    // More arguments than fit, with the null that marks the end of the list; the program's name is
    // not among them, as startWithArguments puts it in front.
    std::vector<const char*> arguments(1500, "x");
    arguments.push_back(nullptr);
    {
        // The block ends the child object before the file is read; the waitpid inside it makes
        // sure that the script has finished writing by then.
        reader::ChildProcess child;
        ASSERT_TRUE(child.startWithArguments(script.c_str(), 0, arguments.data()));
        ::waitpid(child.pid(), nullptr, 0);
    }
    // Program name and terminator take two of the 1024 entries.
    EXPECT_EQ(readFile(out), "1022 x");
}

} // namespace
