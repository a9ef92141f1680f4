// The temporary output: it becomes the document only when complete, never
// replaces a file unasked, and disappears when the writer fails or is killed.
#include "writer/output_file.h"

#include "writer_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace writer_test {
namespace {

const Bytes kPayload = {'e', 'm', 'd', 'f', 1, 2, 3};

bool writeAll(writer::OutputFile& output, const Bytes& bytes) {
    return output.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(OutputFile, CommitMovesTheCompleteFileIntoPlace) {
    TempDir dir;
    std::string message;
    {
        writer::OutputFile output;
        ASSERT_TRUE(output.create(dir / "doc", message)) << message;
        ASSERT_TRUE(writeAll(output, kPayload));
        EXPECT_EQ(dir.names().size(), 1u); // only the temporary file so far
        EXPECT_FALSE(dir.names().count("doc"));
        ASSERT_TRUE(output.commit(false, message)) << message;
    }
    EXPECT_EQ(dir.names(), (std::set<std::string>{"doc"}));
    EXPECT_EQ(readFile(dir / "doc"), kPayload);
    struct stat status;
    ASSERT_EQ(::stat((dir / "doc").c_str(), &status), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST(OutputFile, ExistingTargetIsKeptUnlessReplaceIsAsked) {
    TempDir dir;
    writeFile(dir / "doc", {7});
    std::string message;
    writer::OutputFile kept;
    ASSERT_TRUE(kept.create(dir / "doc", message));
    ASSERT_TRUE(writeAll(kept, kPayload));
    EXPECT_FALSE(kept.commit(false, message));
    EXPECT_NE(message.find("exists: give -force"), std::string::npos) << message;
    EXPECT_EQ(dir.names(), (std::set<std::string>{"doc"}));
    EXPECT_EQ(readFile(dir / "doc"), (Bytes{7}));

    writer::OutputFile replacing;
    ASSERT_TRUE(replacing.create(dir / "doc", message));
    ASSERT_TRUE(writeAll(replacing, kPayload));
    ASSERT_TRUE(replacing.commit(true, message)) << message;
    EXPECT_EQ(readFile(dir / "doc"), kPayload);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"doc"}));
}

TEST(OutputFile, UncommittedFileIsRemoved) {
    TempDir dir;
    std::string message;
    {
        writer::OutputFile output;
        ASSERT_TRUE(output.create(dir / "doc", message));
        ASSERT_TRUE(writeAll(output, kPayload));
    }
    EXPECT_TRUE(dir.names().empty());
}

// A terminating signal in the middle of writing removes the temporary file
// and still ends the process by that signal.
TEST(OutputFile, SignalRemovesTheTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGXCPU}) {
        TempDir dir;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            writer::installCleanupHandlers();
            writer::OutputFile output;
            std::string message;
            if (!output.create(dir / "doc", message) || !writeAll(output, kPayload)) {
                ::_exit(10);
            }
            ::raise(signal);
            ::_exit(11); // not reached when the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << " status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(dir.names().empty()) << "signal " << signal;
    }
}

// The disk fills up (here: a file size limit) half way through: the writer
// reports an output error, or is ended by the limit's SIGXFSZ, and leaves
// neither document nor temporary file.
TEST(WriterProgram, FailingWriteLeavesNoPartialDocument) {
    struct Case {
        const char* mode;
        bool ignoreSignal;
    };
    for (const Case c : {Case{"-store", true}, Case{"-deflate", true}, Case{"-store", false},
                         Case{"-deflate", false}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.ignoreSignal ? " EFBIG" : " SIGXFSZ"));
        TempDir dir;
        writeFile(dir / "input.bin", noiseBytes(4 << 20));
        WriterChildSetup setup;
        setup.fileSizeLimit = 1 << 20;
        setup.ignoreFileSizeSignal = c.ignoreSignal;
        const pid_t child = startWriterChild({"-out=" + (dir / "doc"), "-username=u", "-password=p",
                                              "-rounds=1", c.mode, dir / "input.bin"},
                                             setup);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.ignoreSignal) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), writer::kExitOutput);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        }
        EXPECT_EQ(dir.names(), (std::set<std::string>{"input.bin"}));
    }
}

} // namespace
} // namespace writer_test
