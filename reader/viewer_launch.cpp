#include "reader/viewer_launch.h"

#include "reader/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace reader {
namespace {

// Status with which a child reports that its exec failed.
constexpr int kExecFailedStatus = 255;

[[noreturn]] void execInChild(const char* path, char* const* argv, char* const* environment) {
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    ::sigprocmask(SIG_UNBLOCK, &childSignal, nullptr);
    if (environment != nullptr) {
        ::execve(path, argv, environment);
    } else {
        ::execv(path, argv);
    }
    // No exit handlers, no second flush of the reader's buffers.
    ::_exit(kExecFailedStatus);
}

int waitForChild(pid_t child) {
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) {
        return -1;
    }
    if (!WIFEXITED(status)) {
        return 0;
    }
    if (WEXITSTATUS(status) == kExecFailedStatus) {
        errno = ENOENT;
        return -1;
    }
    return WEXITSTATUS(status);
}

std::unique_ptr<char[]> copyText(const char* text) {
    const size_t size = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), text, size);
    return copy;
}

bool isRelativeWithoutDotSlash(const char* file) {
    return file[0] != '/' && std::strncmp(file, "./", 2) != 0;
}

// The path comes from the document. A relative one is handed over as "./" and
// the path: a bare name that begins with '-' would reach the application as an
// option, and one such as "https:evil.example" as an address.
std::unique_ptr<char[]> fileArgument(const char* file) {
    if (!isRelativeWithoutDotSlash(file)) {
        return copyText(file);
    }
    const size_t size = std::strlen(file) + 1;
    std::unique_ptr<char[]> argument(new char[size + 2]);
    argument[0] = '.';
    argument[1] = '/';
    std::memcpy(argument.get() + 2, file, size);
    return argument;
}

} // namespace

int spawnProgram(const char* path, bool wait, char* const* argv, char* const* environment) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        execInChild(path, argv, environment);
    }
    if (!wait) {
        return 0;
    }
    return waitForChild(child);
}

int32_t launchAndWait(const char* application, const char* file) {
    const std::unique_ptr<char[]> program = copyText(application);
    const std::unique_ptr<char[]> argument = fileArgument(file);
    char* argv[] = {program.get(), argument.get(), nullptr};
    if (spawnProgram(program.get(), true, argv, nullptr) == -1) {
        return systemErrorForm(errno);
    }
    return 0;
}

int32_t launchDetached(const char* application, const char* file) {
    const std::unique_ptr<char[]> argument = fileArgument(file);
    ChildProcess child;
    if (!child.start(application, 0, argument.get(), static_cast<const char*>(nullptr))) {
        return child.lastError();
    }
    return 0;
}

} // namespace reader
