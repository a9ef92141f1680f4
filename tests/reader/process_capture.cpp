/*
 * Forks children whose standard streams run through pipes or a pseudo-terminal, and gathers what
 * they print, how they end and what time they take. runProgram and runInChild both go through
 * runForked, which feeds the input, drains both outputs and then reaps the child, in that order,
 * because a child blocked on a full pipe would not exit. TerminalChild splits the same path into
 * steps a test can interleave, sharing drain and collectExit with it. The helpers that return word
 * lists build command prefixes to put before a program's arguments.
 */
#include "process_capture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace reader_test {
namespace {

constexpr int kQuietMilliseconds = 20000; // a child silent this long is stuck

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        check(::pipe(ends) == 0, "pipe");
        read = ends[0];
        write = ends[1];
    }
};

// Resetting to -1 makes a second call harmless, so finish() and the destructor can both pass the
// same member.
void closeIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Reads from each descriptor until all reach end of file.
void drain(int outFd, std::string& out, int errFd, std::string& err) {
    // poll passes over a negative descriptor, which is how a finished stream, or an errFd of -1,
    // drops out of the wait.
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = (outFd >= 0) + (errFd >= 0);
    while (open > 0) {
        if (::poll(fds, 2, kQuietMilliseconds) <= 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int index = 0; index < 2; ++index) {
            // revents is also nonzero on a hang-up, so a pipe closed with nothing left in it still
            // gets the read that finds its end.
            if (fds[index].fd < 0 || fds[index].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(fds[index].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[index]->append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            fds[index].fd = -1;
            --open;
        }
    }
}

void collectExit(pid_t pid, Outcome& outcome, std::chrono::steady_clock::time_point started) {
    int status = 0;
    struct rusage usage = {};
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would add up those reaped
    // before it.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // tv_usec counts millionths: 1 s and 250000 of user time with 0 s and 50000 of system time
    // give 1.3.
    outcome.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                         usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    // One field is set and the other keeps its default: exitStatus stays -1 after a signal, signal
    // stays 0 after an exit.
    if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
}

void feedInput(int fd, const std::string& input) {
    // Ignore a reader that stops reading early.
    std::signal(SIGPIPE, SIG_IGN);
    // A pipe may take part of the data, so writing resumes at done. Once the reader has closed its
    // end, write gives -1 instead of a fatal signal, and the rest of the input is dropped.
    size_t done = 0;
    while (done < input.size()) {
        const ssize_t wrote = ::write(fd, input.data() + done, input.size() - done);
        if (wrote <= 0) {
            break;
        }
        done += static_cast<size_t>(wrote);
    }
}

// A child starts as from an interactive shell: every signal at its default
// action and none blocked. A test run as a background job inherits SIGINT and
// SIGQUIT ignored, and this process ignores SIGPIPE once it has fed an input;
// a program under test rightly keeps an ignored signal ignored.
void defaultSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            std::signal(signal, SIG_DFL);
        }
    }
    // A blocked set survives exec just as ignored signals do, so it has to be emptied as well.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

Outcome runForked(const std::function<void()>& child, const RunOptions& options) {
    Pipe in, out, err;
    // Text still in stdio buffers would be copied by fork and could come out twice.
    std::fflush(nullptr);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        defaultSignals();
        ::dup2(in.read, 0);
        ::dup2(out.write, 1);
        ::dup2(err.write, 2);
        // A child that kept its own copy of in.write would never see the end of its standard
        // input.
        for (int fd : {in.read, in.write, out.read, out.write, err.read, err.write}) {
            ::close(fd);
        }
        if (options.newSession) {
            ::setsid();
        }
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
            ::_exit(126);
        }
        // child is expected to exec or exit by itself; status 127 means that it returned, 126
        // above that the working directory could not be entered.
        child();
        ::_exit(127);
    }
    closeIfOpen(in.read);
    // While the parent holds a write end open, drain cannot meet end of file on that pipe.
    closeIfOpen(out.write);
    closeIfOpen(err.write);
    feedInput(in.write, options.input);
    closeIfOpen(in.write);
    Outcome outcome;
    drain(out.read, outcome.out, err.read, outcome.err);
    closeIfOpen(out.read);
    closeIfOpen(err.read);
    collectExit(pid, outcome, started);
    return outcome;
}

} // namespace

int execProgram(const std::vector<std::string>& argv) {
    // The pointers borrow from argv, which outlives the call. argv needs at least the program's
    // path, and execv does not search PATH for it.
    std::vector<char*> vector;
    for (const std::string& argument : argv) {
        vector.push_back(const_cast<char*>(argument.c_str()));
    }
    vector.push_back(nullptr);
    ::execv(vector[0], vector.data());
    return 127;
}

bool breakStandardOutput(BrokenOutput output) {
    if (output == BrokenOutput::closed) {
        ::close(STDOUT_FILENO);
        return true;
    }
    if (output == BrokenOutput::pastFileSizeLimit) {
        const int file = ::open("stdout.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // With a limit of 0 the first byte written to the file raises SIGXFSZ, or fails with EFBIG
        // where that signal is ignored. The limit carries over exec to the program run next.
        const struct rlimit noSize = {0, 0};
        if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0 ||
            ::setrlimit(RLIMIT_FSIZE, &noSize) != 0) {
            return false;
        }
        ::close(file);
        return true;
    }
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) {
        return false;
    }
    ::close(full);
    return true;
}

void letFaultsEndThePrograms() {
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* const given = std::getenv(variable);
        // In sanitizer options the last setting wins, so appending overrides these four and keeps
        // whatever else the caller gave.
        const std::string options =
            std::string(given != nullptr ? given : "") +
            ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
        ::setenv(variable, options.c_str(), 1);
    }
}

std::vector<std::string> withInputOn(int fd, const std::string& path) {
    // The shell takes path as $0 and the words appended after it as "$@". For fd 3 it runs exec
    // 3<"$0"; exec "$@", so neither the path nor the arguments are parsed as shell text.
    return {"/bin/sh", "-c", "exec " + std::to_string(fd) + "<\"$0\"; exec \"$@\"", path};
}

std::vector<std::string> killedAfter(int seconds, const std::vector<std::string>& then) {
    std::vector<std::string> words = {"/usr/bin/timeout", "-s", "KILL", std::to_string(seconds)};
    words.insert(words.end(), then.begin(), then.end());
    return words;
}

std::vector<std::string> withSlowFifo(const std::string& path, const std::string& first,
                                      const std::string& second) {
    // The background writer has its own copy of $1 and $2, so shift 2 can drop them and leave just
    // the program's words in "$@". The writer waits at opening the FIFO until a reader opens it.
    // Status 9 means that mkfifo failed.
    return {"/bin/sh",
            "-c",
            "mkfifo \"$0\" || exit 9; { printf %s \"$1\"; sleep 0.3; printf %s \"$2\"; } "
            ">\"$0\" & shift 2; exec \"$@\"",
            path,
            first,
            second};
}

Outcome runProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    return runForked([&] { execProgram(argv); }, options);
}

Outcome runInChild(const std::function<int()>& body, const RunOptions& options) {
    return runForked(
        [&] {
            const int result = body();
            // _exit does not flush stdio, so output that body left in a buffer would be lost. The
            // mask keeps the low byte: a result of -1 becomes status 255.
            std::fflush(nullptr);
            ::_exit(result & 0xFF);
        },
        options);
}

TerminalChild::TerminalChild(const std::function<int()>& body) {
    Pipe out;
    std::fflush(nullptr);
    // forkpty puts the terminal on the child's descriptors 0 to 2. Standard output alone is then
    // moved to the pipe, so what the child writes to standard error arrives in terminal_.
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    check(pid_ >= 0, "forkpty");
    if (pid_ == 0) {
        defaultSignals();
        ::dup2(out.write, 1);
        ::close(out.read);
        ::close(out.write);
        const int result = body();
        std::fflush(nullptr);
        ::_exit(result & 0xFF);
    }
    ::close(out.write);
    outRead_ = out.read;
}

TerminalChild::~TerminalChild() {
    // finish() sets pid_ to -1 once the child is reaped, because its number may then belong to
    // another process. A child that was not finished is killed and reaped here, so none is left as
    // a zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeIfOpen(master_);
    closeIfOpen(outRead_);
}

bool TerminalChild::waitForTerminal(const std::string& text) {
    // The search covers everything kept so far, so a text that came with an earlier read matches
    // at once.
    while (terminal_.find(text) == std::string::npos) {
        struct pollfd fd = {master_, POLLIN, 0};
        if (::poll(&fd, 1, kQuietMilliseconds) <= 0) {
            return false;
        }
        char buffer[1024];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        terminal_.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

void TerminalChild::type(const std::string& text) {
    check(::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size()),
          "write to terminal");
}

bool TerminalChild::echoEnabled() const {
    struct termios settings;
    // On Linux the master answers with the settings of the child's terminal, so a child that turns
    // echo off to ask for a password shows here.
    check(::tcgetattr(master_, &settings) == 0, "tcgetattr");
    return (settings.c_lflag & ECHO) != 0;
}

void TerminalChild::sendSignal(int signal) {
    ::kill(pid_, signal);
}

Outcome TerminalChild::finish() {
    Outcome outcome;
    // The clock starts at this call, so seconds is the time the finish took and not the child's
    // whole life.
    const auto started = std::chrono::steady_clock::now();
    std::string unused;
    drain(outRead_, outcome.out, -1, unused);
    closeIfOpen(outRead_);
    collectExit(pid_, outcome, started);
    pid_ = -1;
    // What the terminal still holds after the child has gone.
    for (;;) {
        struct pollfd fd = {master_, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0) {
            break;
        }
        char buffer[1024];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        terminal_.append(buffer, static_cast<size_t>(got));
    }
    return outcome;
}

void writeFile(const std::string& path, const std::string& bytes, bool executable) {
    {
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        check(stream.good(), "write file");
    }
    if (executable) {
        check(::chmod(path.c_str(), 0755) == 0, "chmod");
    }
}

std::string readFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    contents << stream.rdbuf();
    return contents.str();
}

bool fileExists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a symbolic link with no target counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // Directories list their entries in no set order; sorting lets a test compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

bool holdsFileIn(int pid, const std::string& folder) {
    const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& name : listDirectory(descriptors)) {
        char target[4096];
        const ssize_t length =
            ::readlink((descriptors + "/" + name).c_str(), target, sizeof target - 1);
        // The added slash keeps /tmp/ab/x from matching the folder /tmp/a. The links hold absolute
        // paths, so folder must be absolute too. A failed readlink gives -1 and the descriptor is
        // passed over.
        if (length > 0 &&
            std::string(target, static_cast<size_t>(length)).rfind(folder + "/", 0) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace reader_test
