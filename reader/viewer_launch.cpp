/*
 * Starts an application on one file by fork and exec, with or without a PATH search and with or
 * without waiting. The two waiting launchers share spawnProgram, whose child goes to execInChild
 * and whose parent goes to waitForChild; the detached one goes through ChildProcess. Failures
 * travel as errno values until systemErrorForm converts them, so no call that may change errno
 * belongs between a failure and that conversion.
 */
#include "reader/viewer_launch.h"

#include "reader/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reader {
namespace {

// Status with which a child reports that its exec failed.
constexpr int kExecFailedStatus = 255;

[[noreturn]] void execInChild(const char* path, char* const* argv, char* const* environment) {
    // The signal mask survives exec, so a SIGCHLD blocked in the reader would stay blocked in the
    // application and could upset its own handling of children.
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
    // errno is still the one waitpid set, and the caller reads it.
    if (waited != child) {
        return -1;
    }
    if (!WIFEXITED(status)) {
        return 0;
    }
    // The status is the only channel back from the child, so a program that itself exits with 255
    // is indistinguishable from a failed exec, and the child's real errno is lost.
    if (WEXITSTATUS(status) == kExecFailedStatus) {
        errno = ENOENT;
        return -1;
    }
    return WEXITSTATUS(status);
}

// exec takes argv as pointers to non-const char, hence a writable copy instead of a cast.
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

bool isRunnableFile(const std::string& path, bool& exists) {
    struct stat status;
    exists = ::stat(path.c_str(), &status) == 0;
    return exists && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string searchPath() {
    const char* path = std::getenv("PATH");
    if (path != nullptr) {
        return path;
    }
    // The first confstr call only measures, and its count includes the terminator: "/bin:/usr/bin"
    // gives 14, and the resize below leaves 13. A kept terminator would end up inside the last
    // folder's candidate and cut off the "/" and name after it.
    const size_t size = ::confstr(_CS_PATH, nullptr, 0);
    std::string fallback(size, '\0');
    if (size > 0) {
        ::confstr(_CS_PATH, fallback.data(), size);
        fallback.resize(size - 1);
    }
    return fallback;
}

} // namespace

int findExecutable(const char* name, std::string& found) {
    bool exists = false;
    if (name[0] == '\0') {
        return ENOENT;
    }
    // A name with a slash is checked as it stands and never looked up in PATH.
    if (std::strchr(name, '/') != nullptr) {
        found = name;
        if (isRunnableFile(found, exists)) {
            return 0;
        }
        return exists ? EACCES : ENOENT;
    }
    const std::string folders = searchPath();
    bool sawUnrunnable = false;
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        // The last entry has no colon after it; npos as the length makes substr take the rest.
        const size_t length = end == std::string::npos ? end : end - start;
        const std::string folder = folders.substr(start, length);
        // With PATH "/usr/bin::/opt" and name "x" the candidates are "/usr/bin/x", "./x" and
        // "/opt/x".
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (isRunnableFile(candidate, exists)) {
            found = candidate;
            return 0;
        }
        // An unrunnable match does not stop the search, since a later folder may hold a runnable
        // one; it only decides the final error.
        sawUnrunnable = sawUnrunnable || exists;
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return sawUnrunnable ? EACCES : ENOENT;
}

int spawnProgram(const char* path, bool wait, char* const* argv, char* const* environment) {
    // Output still buffered at the fork would exist in both processes, so it is written out first.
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
    // Only -1 counts as failure here: an application that ran and exited with, say, 3 still gives
    // 0.
    if (spawnProgram(program.get(), true, argv, nullptr) == -1) {
        return systemErrorForm(errno);
    }
    return 0;
}

int32_t launchAndWaitSearching(const char* application, const char* file) {
    std::string found;
    const int missing = findExecutable(application, found);
    if (missing != 0) {
        return systemErrorForm(missing);
    }
    // The path found is what gets executed, but argv[0] stays the name as the caller gave it, as
    // execvp would do.
    const std::unique_ptr<char[]> program = copyText(application);
    const std::unique_ptr<char[]> argument = fileArgument(file);
    char* argv[] = {program.get(), argument.get(), nullptr};
    if (spawnProgram(found.c_str(), true, argv, nullptr) == -1) {
        return systemErrorForm(errno);
    }
    return 0;
}

int32_t launchDetached(const char* application, const char* file) {
    // A failure must not read as success: what execvp would not find is
    // reported here, before anything is started.
    std::string found;
    const int missing = findExecutable(application, found);
    if (missing != 0) {
        return systemErrorForm(missing);
    }
    const std::unique_ptr<char[]> argument = fileArgument(file);
    ChildProcess child;
    if (!child.start(application, 0, argument.get(), static_cast<const char*>(nullptr))) {
        return child.lastError();
    }
    return 0;
}

} // namespace reader
