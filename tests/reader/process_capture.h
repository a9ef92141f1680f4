// Test support: run the reader binary or a piece of code in a child process
// with its standard streams captured, optionally on a pseudo-terminal.
#pragma once

#include "tests/support/temp_dir.h"

#include <functional>
#include <string>
#include <vector>

namespace reader_test {

struct Outcome {
    std::string out;
    std::string err;
    int exitStatus = -1;   // 0..255 when the child exited
    int signal = 0;        // the signal that ended it, 0 when it exited
    double seconds = 0;    // wall time from start to exit
    double cpuSeconds = 0; // user and system time the child used
};

struct RunOptions {
    std::string input;            // fed to standard input, then end of input
    std::string workingDirectory; // empty: the test's own
    bool newSession = false;      // no controlling terminal
};

// Replaces the calling (child) process with argv[0], a path, given the rest
// as its arguments; returns 127, for the child's exit status, only when that
// fails.
int execProgram(const std::vector<std::string>& argv);

// In a child: standard output on /dev/full, closed, or on a new file
// "stdout.out" in the working directory past the file size limit (0 bytes).
// False when the output could not be put there.
enum class BrokenOutput { devFull, closed, pastFileSizeLimit };
bool breakStandardOutput(BrokenOutput output);

// Words to put before a program's argument vector: a shell that opens
// descriptor fd for reading on path and then runs the program; a watchdog
// that kills the program (status 137) should it run longer than seconds,
// with the words of then between it and the program;
// a shell that makes path a FIFO whose writer writes first, then after a
// pause second, while the program runs.
std::vector<std::string> withInputOn(int fd, const std::string& path);
std::vector<std::string> killedAfter(int seconds, const std::vector<std::string>& then = {});
std::vector<std::string> withSlowFifo(const std::string& path, const std::string& first,
                                      const std::string& second);

// In a child about to run a program that a fault may end: no core file, and
// a sanitizer's own fault handlers stand aside, so that the fault ends the
// program by its signal as in a build without sanitizers.
void letFaultsEndThePrograms();

// Runs argv[0] (a path) with the arguments, environment inherited.
Outcome runProgram(const std::vector<std::string>& argv, const RunOptions& options = {});
// Runs body in a forked child; its return value becomes the exit status.
Outcome runInChild(const std::function<int()>& body, const RunOptions& options = {});

// A child on a pseudo-terminal: its standard input and controlling terminal
// are the terminal, its standard output a separate pipe.
class TerminalChild {
public:
    explicit TerminalChild(const std::function<int()>& body);
    ~TerminalChild();
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    // Reads the terminal until text has appeared (false when the child ends
    // or nothing arrives for a long while); everything read is kept.
    bool waitForTerminal(const std::string& text);
    void type(const std::string& text);
    bool echoEnabled() const;
    void sendSignal(int signal);
    int pid() const { return pid_; }
    // Waits for the child; collects the rest of both outputs.
    Outcome finish();

    const std::string& terminalOutput() const { return terminal_; }

private:
    int master_ = -1;
    int outRead_ = -1;
    int pid_ = -1;
    std::string terminal_;
};

// A fresh directory under the system's temporary directory, removed with its files.
using TemporaryDirectory = test_support::TempDir;

void writeFile(const std::string& path, const std::string& bytes, bool executable = false);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Whether process pid has a file under folder open, named or not (an O_TMPFILE
// file shows as "folder/#inode (deleted)").
bool holdsFileIn(int pid, const std::string& folder);
std::vector<std::string> listDirectory(const std::string& path);

} // namespace reader_test
