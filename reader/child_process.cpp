/*
 * Opens the requested pipes, forks, and replaces the child with a program in a session of its own.
 * The pipes come first because the child inherits them at the fork; afterwards each side closes
 * the ends that belong to the other. A failure before the child exists is stored by fail, while a
 * later one shows only in the child's error output and exit status.
 */
#include "reader/child_process.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace reader {
namespace {

constexpr int kStreamCount = 3;
// Indexed by descriptor number: standard output is stream 1 and has bit 2, so a mask of 3 selects
// input and output.
constexpr unsigned kStreamBits[kStreamCount] = {ChildProcess::kPipeInput, ChildProcess::kPipeOutput,
                                                ChildProcess::kPipeError};

bool selected(unsigned pipeMask, int stream) {
    return (pipeMask & kStreamBits[stream]) != 0;
}

// Connects one standard stream of the child to its pipe; false on any failure.
bool connectStream(int stream, int& unused, int& used) {
    // A child that kept the write end of its own input pipe would never see the end of its input.
    if (closeDescriptor(unused) != 0) {
        return false;
    }
    if (::dup2(used, stream) < 0) {
        return false;
    }
    return closeDescriptor(used) == 0;
}

} // namespace

int32_t systemErrorForm(int error) {
    if (error == 0) {
        return 0;
    }
    // Error 2 becomes 0x90200002, which is -1876951038 as a signed number.
    return static_cast<int32_t>(0x90200000u | static_cast<uint32_t>(error));
}

int32_t closeDescriptor(int& fd) {
    if (fd == -1) {
        return 0;
    }
    if (::close(fd) != 0) {
        return systemErrorForm(errno);
    }
    fd = -1;
    return 0;
}

ChildProcess::ChildProcess() : pipes_(new PipeEnds[kStreamCount]) {}

ChildProcess::~ChildProcess() {
    for (int stream = 0; stream < kStreamCount; ++stream) {
        closeDescriptor(pipes_[stream].read);
        closeDescriptor(pipes_[stream].write);
    }
    delete[] pipes_;
}

// The variable arguments must be C strings followed by a null pointer; reading stops there or
// after 1022 of them, which is 1024 less the program name and the terminator.
bool ChildProcess::start(const char* program, unsigned pipeMask, ...) {
    const char* arguments[kMaxArguments];
    va_list list;
    va_start(list, pipeMask);
    int count = 0;
    // Room for the program name before and the terminator after.
    while (count < kMaxArguments - 2) {
        const char* argument = va_arg(list, const char*);
        if (argument == nullptr) {
            break;
        }
        arguments[count++] = argument;
    }
    va_end(list);
    arguments[count] = nullptr;
    return startWithArguments(program, pipeMask, arguments);
}

bool ChildProcess::startWithArguments(const char* program, unsigned pipeMask,
                                      const char* const* arguments) {
    if (!openPipes(pipeMask)) {
        return false;
    }
    char* argv[kMaxArguments];
    int count = 0;
    argv[count++] = const_cast<char*>(program);
    // Shifted by one for the program name: arguments[0] lands in argv[1].
    while (count < kMaxArguments - 1 && arguments[count - 1] != nullptr) {
        argv[count] = const_cast<char*>(arguments[count - 1]);
        ++count;
    }
    argv[count] = nullptr;

    // A child that cannot exec leaves through exit, which would print whatever
    // the reader had buffered a second time.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        // pid() stays 0 when there is no child, never fork's -1.
        pid_ = 0;
        return fail(errno);
    }
    if (pid_ == 0) {
        runChild(program, pipeMask, argv);
    }
    closeChildEnds(pipeMask);
    return true;
}

bool ChildProcess::openPipes(unsigned pipeMask) {
    for (int stream = 0; stream < kStreamCount; ++stream) {
        if (!selected(pipeMask, stream)) {
            continue;
        }
        int ends[2];
        if (::pipe(ends) != 0) {
            // Pipes opened in earlier rounds stay in pipes_, where the destructor closes them.
            return fail(errno);
        }
        pipes_[stream].read = ends[0];
        pipes_[stream].write = ends[1];
    }
    return true;
}

void ChildProcess::runChild(const char* program, unsigned pipeMask, char* const* argv) {
    bool connected = true;
    if (connected && selected(pipeMask, 0)) {
        connected = connectStream(STDIN_FILENO, pipes_[0].write, pipes_[0].read);
    }
    if (connected && selected(pipeMask, 1)) {
        connected = connectStream(STDOUT_FILENO, pipes_[1].read, pipes_[1].write);
    }
    if (connected && selected(pipeMask, 2)) {
        connected = connectStream(STDERR_FILENO, pipes_[2].read, pipes_[2].write);
    }
    if (connected) {
        ::setsid();
        ::execvp(program, argv);
    }
    // With kPipeError connected this message goes into the pipe, so the parent reads it through
    // errorDescriptor().
    std::perror("Failed to create process");
    std::exit(-1);
}

// The parent must drop its copies of the output and error write ends, or its reads would not reach
// end of file when the child exits.
void ChildProcess::closeChildEnds(unsigned pipeMask) {
    if (selected(pipeMask, 0)) {
        closeDescriptor(pipes_[0].read);
    }
    if (selected(pipeMask, 1)) {
        closeDescriptor(pipes_[1].write);
    }
    if (selected(pipeMask, 2)) {
        closeDescriptor(pipes_[2].write);
    }
}

bool ChildProcess::fail(int error) {
    lastError_ = systemErrorForm(error);
    return false;
}

} // namespace reader
