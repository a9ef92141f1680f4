// The writer binary ended by a signal in the middle of a document, or out of
// memory: no document and no temporary file are left behind. And the output
// file's own schemes: the unnamed temporary file linked into place, and the
// named one that the cleanup handlers remove.
#include "process_capture.h"
#include "writer/output_file.h"
#include "writer_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using reader_test::TemporaryDirectory;
using writer_test::hasOutputOpenIn;
using writer_test::startWriterChild;

std::vector<std::string> namesIn(const std::string& path) {
    return reader_test::listDirectory(path);
}

// SIGKILL cannot be caught: only an output without a name survives it. The
// others end the process by default and are caught to remove a named one.
// The writer is seen to have started by its temporary file appearing, or
// being open.
TEST(InterruptedWriter, ASignalMidWriteLeavesNothing) {
    for (const int signal :
         {SIGKILL, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(signal);
        TemporaryDirectory dir;
        const std::string input = dir.file("big.bin");
        const int fd = ::open(input.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0); // sparse: costs no disk until written
        ::close(fd);
        const pid_t child = startWriterChild({"-out=" + dir.file("doc"), "-username=u",
                                              "-password=p", "-rounds=1", "-store", input});
        ASSERT_GT(child, 0);
        bool started = false;
        for (int attempt = 0; attempt < 20000 && !started; ++attempt) {
            started = namesIn(dir.path()).size() > 1 || hasOutputOpenIn(child, dir.path(), input);
            if (!started) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.bin"});
    }
}

// Out of memory is reported, not an abort. The limit at which an allocation
// of the run fails, rather than the program's loading, depends on the
// system, so a range of limits is tried.
TEST(InterruptedWriter, RunningOutOfMemoryEndsWithAMessageAndStatusFive) {
#if defined(TESMERA_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#else
    TemporaryDirectory dir;
    reader_test::writeFile(dir.file("a.txt"), std::string(100000, 'a'));
    const std::string errors = dir.file("errors");
    int outOfMemory = 0;
    writer_test::WriterChildSetup setup;
    setup.errorFile = errors;
    for (rlim_t kilobytes = 4000; kilobytes <= 16000; kilobytes += 100) {
        ::unlink(errors.c_str());
        setup.addressSpace = kilobytes * 1024;
        const pid_t child = startWriterChild({"-out=" + dir.file("doc"), "-username=u",
                                              "-password=p", "-rounds=1", dir.file("a.txt")},
                                             setup);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string said =
            reader_test::fileExists(errors) ? reader_test::readFile(errors) : "";
        EXPECT_EQ(said.find("after throwing an instance of 'std::bad_alloc'"), std::string::npos)
            << kilobytes << " KiB: " << said;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 5) {
            ++outOfMemory;
            EXPECT_EQ(said, "tesmera-writerc: out of memory\n") << kilobytes << " KiB";
            EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "errors"}));
        }
        ::unlink(dir.file("doc").c_str());
    }
    EXPECT_GT(outOfMemory, 0) << "no limit made an allocation of the run fail";
#endif
}

std::string readAll(const std::string& path) {
    return reader_test::fileExists(path) ? reader_test::readFile(path) : "";
}

bool writeText(writer::OutputFile& output, const std::string& text) {
    return output.write(reinterpret_cast<const uint8_t*>(text.data()),
                        static_cast<uint32_t>(text.size()));
}

TEST(UnnamedOutput, HasNoNameUntilLinkedAndReplacesOnlyWhenAsked) {
    TemporaryDirectory dir;
    const std::string target = dir.file("doc");
    std::string message;
    writer::OutputFile first(writer::OutputFile::Temporary::unnamedWhereSupported);
    ASSERT_TRUE(first.create(target, message)) << message;
    if (!first.isUnnamed()) {
        GTEST_SKIP() << "this file system has no unnamed temporary files";
    }
    ASSERT_TRUE(writeText(first, "first"));
    EXPECT_TRUE(namesIn(dir.path()).empty());
    ASSERT_TRUE(first.commit(false, message)) << message;
    EXPECT_EQ(readAll(target), "first");
    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

    writer::OutputFile kept(writer::OutputFile::Temporary::unnamedWhereSupported);
    ASSERT_TRUE(kept.create(target, message));
    ASSERT_TRUE(writeText(kept, "second"));
    EXPECT_FALSE(kept.commit(false, message));
    EXPECT_NE(message.find("exists: give -force"), std::string::npos) << message;
    EXPECT_EQ(readAll(target), "first");

    writer::OutputFile replacing(writer::OutputFile::Temporary::unnamedWhereSupported);
    ASSERT_TRUE(replacing.create(target, message));
    ASSERT_TRUE(writeText(replacing, "third"));
    ASSERT_TRUE(replacing.commit(true, message)) << message;
    EXPECT_EQ(readAll(target), "third");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"doc"});
}

// A store into a page that cannot be written: a real SIGSEGV, not one sent.
constexpr int kRealFault = 0;

void storeIntoProtectedPage() {
    void* const page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) {
        *static_cast<volatile char*>(page) = 1;
    }
}

// Where no unnamed file can be had, the named one is removed by the handlers
// for every signal whose default action ends the process, the faults too,
// sent or real: their handler returns, and the fault then ends the process.
TEST(NamedOutput, EveryTerminatingSignalRemovesIt) {
    for (const int signal : {SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF, SIGSEGV,
                             SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, kRealFault}) {
        TemporaryDirectory dir;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            writer::installCleanupHandlers();
            writer::OutputFile output(writer::OutputFile::Temporary::named);
            std::string message;
            if (!output.create(dir.file("doc"), message) || !writeText(output, "partial") ||
                namesIn(dir.path()).size() != 1) {
                ::_exit(10);
            }
            if (signal == kRealFault) {
                storeIntoProtectedPage();
            } else {
                ::raise(signal);
            }
            ::_exit(11);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << " status " << status;
        EXPECT_EQ(WTERMSIG(status), signal == kRealFault ? SIGSEGV : signal);
        EXPECT_TRUE(namesIn(dir.path()).empty()) << "signal " << signal;
    }
}

} // namespace
