// The temporary output: it becomes the document only when complete, never
// replaces a file unasked, and disappears when the writer fails or is killed.
#include "writer/output_file.h"

#include "writer_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// Past fileSizeLimit a write raises SIGXFSZ, or fails with EFBIG when
// ignoreFileSizeSignal is set.
pid_t startWriter(const std::vector<std::string>& arguments, rlim_t fileSizeLimit,
                  bool ignoreFileSizeSignal = true) {
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (fileSizeLimit != RLIM_INFINITY) {
        const struct rlimit limit = {fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (ignoreFileSizeSignal) {
            ::signal(SIGXFSZ, SIG_IGN);
        }
    }
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TESMERA_WRITERC));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(TESMERA_WRITERC, argv.data());
    ::_exit(127);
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
        const pid_t child = startWriter({"-out=" + (dir / "doc"), "-username=u", "-password=p",
                                         "-rounds=1", c.mode, dir / "input.bin"},
                                        1 << 20, c.ignoreSignal);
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

// Whether the process has a file in dir open other than the input: its
// temporary output, named or not (an unnamed one shows as "dir/#inode").
bool hasOutputOpenIn(pid_t process, const std::string& dir, const std::string& input) {
    const std::string fds = "/proc/" + std::to_string(process) + "/fd";
    DIR* listing = ::opendir(fds.c_str());
    if (listing == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        char target[4096];
        const std::string link = fds + "/" + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            continue;
        }
        const std::string opened(target, static_cast<size_t>(length));
        found = found || (opened.rfind(dir + "/", 0) == 0 && opened != input);
    }
    ::closedir(listing);
    return found;
}

// SIGTERM while a large document is being written (seen by its temporary
// file appearing, or being open) removes the temporary file.
TEST(WriterProgram, KilledWriterLeavesNoPartialDocument) {
    TempDir dir;
    const std::string input = dir / "big.bin";
    const int fd = ::open(input.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0); // sparse: costs no disk until written
    ::close(fd);
    const pid_t child = startWriter(
        {"-out=" + (dir / "doc"), "-username=u", "-password=p", "-rounds=1", "-store", input},
        RLIM_INFINITY);
    ASSERT_GT(child, 0);
    bool started = false;
    for (int attempt = 0; attempt < 20000 && !started; ++attempt) {
        started = dir.names().size() > 1 || hasOutputOpenIn(child, dir.path(), input);
        if (!started) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"big.bin"}));
}

} // namespace
} // namespace writer_test
