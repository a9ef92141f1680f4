// The reader binary with a standard descriptor closed or an output that
// cannot take its bytes: a closed standard input is never the document, and
// output that was not written ends with status 3 and a line on standard error.
#include "document_builder.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace reader_test {
namespace {

struct OutputCase {
    const char* label;
    std::vector<std::string> arguments; // {doc} expands to the document
    std::string firstLines = "";        // on standard error before the failure's
};

void PrintTo(const OutputCase& row, std::ostream* out) {
    *out << row.label;
}

class StandardStreams : public ::testing::Test {
protected:
    StandardStreams() {
        DocumentRecipe recipe;
        recipe.entries = {{"a.txt", "alpha\n"}, {"b.txt", "beta\n"}};
        document_ = directory_.file("doc.emd");
        writeFile(document_, buildDocument(recipe));
    }

    // Runs the reader in the test's directory with standard output on
    // /dev/full or closed; standard error is captured.
    Outcome runWithOutput(const std::vector<std::string>& arguments, BrokenOutput output) {
        std::vector<std::string> argv = {TESMERA_READER_BINARY};
        for (const std::string& argument : arguments) {
            argv.push_back(argument == "{doc}" ? document_ : argument);
        }
        RunOptions options;
        options.workingDirectory = directory_.path();
        return runInChild([&] { return breakStandardOutput(output) ? execProgram(argv) : 126; },
                          options);
    }

    TemporaryDirectory directory_;
    std::string document_;
};

const OutputCase kOutputCases[] = {
    {"GuiQuery", {"-internalguicall", "{doc}"}},
    {"ErrorString", {"-geterrorstring=-15", "{doc}"}},
    {"Version", {"-version"}},
    {"Usage", {"-help"}, "tesmera-readerc: every option: tesmera-readerc --help\n"},
    {"List", {"-username=alice", "-password=secret", "-list", "{doc}"}},
    {"Test", {"-username=alice", "-password=secret", "-test", "{doc}"}},
    {"Stdout", {"-username=alice", "-password=secret", "-stdout", "{doc}"}},
};

class UnwritableOutput : public StandardStreams,
                         public ::testing::WithParamInterface<OutputCase> {};

TEST_P(UnwritableOutput, EndsWithStatusThreeAndSaysWhy) {
    const struct {
        BrokenOutput output;
        const char* reason;
    } kOutputs[] = {{BrokenOutput::devFull, "No space left on device"},
                    {BrokenOutput::closed, "Bad file descriptor"},
                    {BrokenOutput::pastFileSizeLimit, "File too large"}};
    for (const auto& [output, reason] : kOutputs) {
        SCOPED_TRACE(reason);
        const Outcome outcome = runWithOutput(GetParam().arguments, output);
        EXPECT_EQ(outcome.exitStatus, 3);
        EXPECT_EQ(outcome.err, GetParam().firstLines +
                                   "tesmera-readerc: cannot write standard output: " + reason +
                                   "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnwritableOutput, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Nothing to print: a closed standard output does not turn success into failure.
TEST_F(StandardStreams, AnExtractionThatPrintsNothingStillSucceeds) {
    const Outcome outcome =
        runWithOutput({"-username=alice", "-password=secret", "{doc}"}, BrokenOutput::closed);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(readFile(directory_.file("a.txt")), "alpha\n");
}

// With standard input closed the document took descriptor 0 and was then read
// as the user name; now the credential read fails as on a closed descriptor.
TEST_F(StandardStreams, AClosedStandardInputIsNotTheDocument) {
    const std::string binary = TESMERA_READER_BINARY;
    const std::string path = document_;
    RunOptions options;
    options.workingDirectory = directory_.path();
    const Outcome outcome = runInChild(
        [&] {
            ::close(STDIN_FILENO);
            return execProgram({binary, path});
        },
        options);
    EXPECT_EQ(outcome.exitStatus, 1);
    const std::string expected = "Username: Could not get username : ";
    EXPECT_EQ(outcome.out.substr(0, expected.size()), expected);
    EXPECT_EQ(outcome.out.find("Decoding error"), std::string::npos);
    EXPECT_FALSE(fileExists(directory_.file("a.txt")));
}

// The threaded decode and the one-thread decode end alike where the output
// fails: past the file size limit a refused write (-13, no temporary left),
// on a full standard output status 3 and why, into a closed pipe at once and
// quietly (SIGPIPE, as cat ends).
class ThreadedAndOneThread : public ::testing::Test {
protected:
    ThreadedAndOneThread() {
        DocumentRecipe recipe;
        recipe.entries = {{"big.bin", std::string(6u << 20, 'x')}, {"c.txt", "after\n"}};
        document_ = directory_.file("big.emd");
        writeFile(document_, buildDocument(recipe));
        ::mkdir(directory_.file("out").c_str(), 0700);
    }

    // prepare runs in the child before the exec (limits, standard output).
    Outcome run(const char* threads, std::vector<std::string> arguments,
                const std::function<bool()>& prepare) {
        arguments.insert(arguments.begin(), TESMERA_READER_BINARY);
        arguments.push_back(document_);
        RunOptions options;
        options.workingDirectory = directory_.path();
        return runInChild(
            [&] {
                ::setenv("TESMERA_THREADS", threads, 1);
                return prepare() ? execProgram(arguments) : 126;
            },
            options);
    }

    TemporaryDirectory directory_;
    std::string document_;
};

const char* const kThreadSettings[] = {"1", "4"};

TEST_F(ThreadedAndOneThread, FileSizeLimitIsARefusedWrite) {
    const auto limit = [] {
        const struct rlimit size = {1u << 20, 1u << 20};
        return ::setrlimit(RLIMIT_FSIZE, &size) == 0;
    };
    for (const char* threads : kThreadSettings) {
        for (const bool atomic : {false, true}) {
            SCOPED_TRACE(std::string("TESMERA_THREADS=") + threads + (atomic ? " -atomic" : ""));
            std::vector<std::string> arguments = {"-username=alice", "-password=secret",
                                                  "-outdir=out"};
            if (atomic) {
                arguments.push_back("-atomic");
            }
            const Outcome outcome = run(threads, arguments, limit);
            EXPECT_EQ(outcome.signal, 0);
            EXPECT_EQ(outcome.exitStatus, 243);
            EXPECT_EQ(outcome.out, "Decoding error code : -13\nCannot write files to disk\n");
            const std::vector<std::string> left = listDirectory(directory_.file("out"));
            EXPECT_EQ(left,
                      atomic ? std::vector<std::string>{} : std::vector<std::string>{"big.bin"});
            ::unlink(directory_.file("out/big.bin").c_str());
        }
    }
}

TEST_F(ThreadedAndOneThread, FullStandardOutputEndsWithStatusThree) {
    for (const char* threads : kThreadSettings) {
        SCOPED_TRACE(std::string("TESMERA_THREADS=") + threads);
        const Outcome outcome =
            run(threads, {"-username=alice", "-password=secret", "-stdout", "-verbose"},
                [] { return breakStandardOutput(BrokenOutput::devFull); });
        EXPECT_EQ(outcome.exitStatus, 3);
        EXPECT_EQ(outcome.err, "tesmera-readerc: cannot write standard output: No space left on "
                               "device\n");
    }
}

TEST_F(ThreadedAndOneThread, ClosedPipeEndsAtOnceAndQuietly) {
    const auto closedPipe = [] {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
            return false;
        }
        ::close(ends[0]);
        ::close(ends[1]);
        return true;
    };
    for (const char* threads : kThreadSettings) {
        SCOPED_TRACE(std::string("TESMERA_THREADS=") + threads);
        const Outcome outcome = run(
            threads, {"-username=alice", "-password=secret", "-stdout", "-verbose"}, closedPipe);
        EXPECT_EQ(outcome.signal, SIGPIPE);
        EXPECT_EQ(outcome.err, "");
        // Whoever ignores SIGPIPE gets the failure as status 3 and its reason.
        const Outcome ignored =
            run(threads, {"-username=alice", "-password=secret", "-stdout", "-verbose"}, [&] {
                std::signal(SIGPIPE, SIG_IGN);
                return closedPipe();
            });
        EXPECT_EQ(ignored.signal, 0);
        EXPECT_EQ(ignored.exitStatus, 3);
        EXPECT_EQ(ignored.err, "tesmera-readerc: cannot write standard output: Broken pipe\n");
    }
}

// No allocation failure ends the reader by an abort: under every address
// space limit from 4 MB to 12 MB, in steps of 64 KiB, a decode of a document
// with only stored entries, and of one with a deflated entry, succeeds or
// ends with -16 and its message (or never starts: the loader's 127; or cannot
// open the document, and says that memory is what it lacked). With -test the
// message is on standard error and standard output stays empty, however early
// the memory ran out. The runs go side by side: a -16 waits its three seconds
// after the failure.
TEST(OutOfMemory, NoAddressSpaceLimitEndsTheReaderByASignal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer needs far more address space than these limits";
#endif
    TemporaryDirectory directory;
    DocumentRecipe stored;
    stored.entries = {{"a.txt", "alpha\n"}, {"b.txt", std::string(5000, 'b')}};
    DocumentRecipe deflated;
    deflated.entries = {{"c.txt", std::string(300000, 'c'), true}};
    const std::string documents[] = {directory.file("stored.emd"), directory.file("deflated.emd")};
    writeFile(documents[0], buildDocument(stored));
    writeFile(documents[1], buildDocument(deflated));
    struct Run {
        pid_t pid;
        std::string document;
        rlim_t limit;
        std::string output;
        bool test; // -test: the report on standard error, nothing on standard output
    };
    std::vector<Run> runs;
    std::fflush(nullptr);
    for (const bool test : {false, true}) {
        for (const std::string& document : documents) {
            for (rlim_t limit = 4000000; limit <= 12000000; limit += 64 * 1024) {
                const std::string output = directory.file("run-" + std::to_string(runs.size()));
                ::mkdir(output.c_str(), 0700);
                const pid_t pid = ::fork();
                if (pid == 0) {
                    const int out = ::open((output + "/stdout").c_str(), O_WRONLY | O_CREAT, 0600);
                    const int err =
                        test ? ::open((output + "/stderr").c_str(), O_WRONLY | O_CREAT, 0600) : out;
                    ::dup2(out, STDOUT_FILENO);
                    ::dup2(err, STDERR_FILENO);
                    const struct rlimit addressSpace = {limit, limit};
                    ::setrlimit(RLIMIT_AS, &addressSpace);
                    const struct rlimit noCore = {0, 0};
                    ::setrlimit(RLIMIT_CORE, &noCore);
                    ::_exit(
                        execProgram({TESMERA_READER_BINARY, "-username=alice", "-password=secret",
                                     test ? std::string("-test") : "-outdir=" + output, document}));
                }
                ASSERT_GT(pid, 0);
                runs.push_back({pid, document, limit, output, test});
            }
        }
    }
    int outOfMemory = 0;
    for (const Run& run : runs) {
        int status = 0;
        ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
        SCOPED_TRACE(run.document + (run.test ? " -test" : "") + " under " +
                     std::to_string(run.limit) + " bytes");
        const std::string printed = readFile(run.output + "/stdout");
        const std::string said = run.test ? readFile(run.output + "/stderr") : printed;
        if (WIFSIGNALED(status)) {
            ADD_FAILURE() << "signal " << WTERMSIG(status) << ": " << said;
            continue;
        }
        const int exitStatus = WEXITSTATUS(status);
        if (exitStatus == 240) {
            ++outOfMemory;
            EXPECT_EQ(said.rfind("Decoding error code : -16\nNot enough memory available\n", 0), 0u)
                << said;
            if (run.test) {
                EXPECT_EQ(printed, "");
            }
            continue;
        }
        // fopen's own ENOMEM is reported as the document's open failure, with its reason.
        const bool openRefused =
            exitStatus == 255 && said.find("]: Cannot allocate memory") != std::string::npos;
        EXPECT_TRUE(exitStatus == 0 || exitStatus == 127 || openRefused)
            << exitStatus << ": " << said;
    }
    EXPECT_GT(outOfMemory, 0) << "no limit reached the decode";
}

} // namespace
} // namespace reader_test
