// A child process started in a session of its own, optionally with pipes to
// its standard streams. The object owns the parent's pipe ends; destroying it
// closes them but neither waits for nor signals the child.
#pragma once

#include <cstdint>

namespace reader {

// The system-error form of an errno value: 0x90200000 | error, negative as a
// signed number; 0 stays 0.
int32_t systemErrorForm(int error);

// Closes fd unless it is -1 and sets it to -1 once closed. On failure fd keeps
// its value and the system-error form is returned; 0 otherwise.
int32_t closeDescriptor(int& fd);

class ChildProcess final {
public:
    static constexpr unsigned kPipeInput = 1;
    static constexpr unsigned kPipeOutput = 2;
    static constexpr unsigned kPipeError = 4;
    // Entries of the argument vector, program name and terminating null included.
    static constexpr int kMaxArguments = 1024;

    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (searched in PATH) with the arguments that follow the mask
    // up to a terminating null. The mask connects the child's standard input
    // (1), output (2) and error (4) to pipes. True once the child exists; if
    // its exec fails it prints "Failed to create process" and the system's
    // message to standard error and exits with status 255.
    bool start(const char* program, unsigned pipeMask, ...);
    // The same with the arguments as a null-terminated vector.
    bool startWithArguments(const char* program, unsigned pipeMask, const char* const* arguments);

    int32_t pid() const { return pid_; }
    int32_t lastError() const { return lastError_; }
    // The parent's end of a pipe: to write to the child's standard input, to
    // read its standard output or standard error; -1 when not connected.
    int inputDescriptor() const { return pipes_[0].write; }
    int outputDescriptor() const { return pipes_[1].read; }
    int errorDescriptor() const { return pipes_[2].read; }
    // Closes the parent's end of the standard-input pipe, so the child sees
    // the end of its input; 0 or the system-error form.
    int32_t closeInput() { return closeDescriptor(pipes_[0].write); }

private:
    struct PipeEnds {
        int read = -1;
        int write = -1;
    };

    bool openPipes(unsigned pipeMask);
    [[noreturn]] void runChild(const char* program, unsigned pipeMask, char* const* argv);
    void closeChildEnds(unsigned pipeMask);
    bool fail(int error);

    int32_t pid_ = 0;
    PipeEnds* pipes_;
    int32_t lastError_ = 0;
};

} // namespace reader
