// The writer program asking for its password on a terminal (a pseudo-terminal
// here): twice, echo off, and refusing when the two answers differ.
#include "process_capture.h"
#include "writer_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace writer_test {
namespace {

// Reads from the terminal until text has appeared (true) or the child closed it.
bool readUntil(int master, const std::string& text, std::string& seen) {
    // Text is looked for in the whole of seen, so a prompt split over two reads still matches, and
    // text already there from an earlier call returns true without a read.
    char buffer[256];
    while (seen.find(text) == std::string::npos) {
        // The ten seconds start again with each chunk. A writer that stays silent that long makes
        // the call return false instead of hanging the test.
        struct pollfd ready = {master, POLLIN, 0};
        if (::poll(&ready, 1, 10000) <= 0) {
            return false;
        }
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        // On Linux a read from the master fails with EIO once the child's side is closed, so an
        // error here counts as the end, just like a zero.
        if (got <= 0) {
            return false;
        }
        seen.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

// A status of -1 stands for a failed fork or a child ended by a signal, neither of which can be
// mistaken for an exit code. The terminal text would include typed characters too, if the terminal
// echoed them.
struct PromptRun {
    int status = -1;
    std::string terminal;
};

// Plays the person at the keyboard: waits for a prompt, types first, waits for the confirmation,
// types second, then collects the remaining output and the exit code. Both answers need their own
// newline, because the terminal hands over input by the line.
PromptRun runOnTerminal(const std::vector<std::string>& arguments, const char* first,
                        const char* second) {
    PromptRun run;
    int master = -1;
    // forkpty makes the new terminal the child's standard input, output and error as well as its
    // controlling terminal, so prompts and messages arrive at master however the writer reaches
    // the terminal.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) {
        return run;
    }
    if (child == 0) {
        // The pointers borrow the strings in arguments, which stay alive in the child until execv
        // replaces it.
        std::vector<char*> argv{const_cast<char*>(TESMERA_WRITERC)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(TESMERA_WRITERC, argv.data());
        ::_exit(127);
    }
    // Typing waits for the prompt, since characters sent while echo is still on would show up in
    // the output. The match is case-sensitive: "Confirm password: " does not contain "Password: ".
    if (readUntil(master, "Password: ", run.terminal)) {
        (void)!::write(master, first, std::strlen(first));
        // When the writer refuses the first answer it closes the terminal without this prompt. The
        // wait then returns false and second is not sent.
        if (readUntil(master, "Confirm password: ", run.terminal)) {
            (void)!::write(master, second, std::strlen(second));
        }
    }
    std::string rest;
    // The drain comes before waitpid, because a child blocked on a full terminal buffer could not
    // exit and the wait would not return.
    readUntil(master, "\x01never", rest); // drain until the child closes the terminal
    run.terminal += rest;
    ::close(master);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(TerminalPrompt, PasswordIsAskedTwiceWithoutEcho) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(500));
    const PromptRun run =
        runOnTerminal({"-out=" + (dir / "doc"), "-username=u", "-rounds=1", dir / "a.txt"},
                      "Tr1cky pw\n", "Tr1cky pw\n");
    ASSERT_EQ(run.status, 0) << run.terminal;
    // Echo is done by the terminal itself and comes back through master, so a password typed with
    // echo on would be found in this text.
    EXPECT_EQ(run.terminal.find("Tr1cky"), std::string::npos) << "the password was echoed";
    const DecodedDocument document = decodeDocument(dir / "doc", "u", "Tr1cky pw");
    // Opening with the typed text shows that the newline was left out of the key and the inner
    // space was kept.
    ASSERT_EQ(document.result, 0);
    ASSERT_EQ(document.entries.size(), 1u);
    EXPECT_TRUE(document.entries[0].bytes == textBytes(500));
}

TEST(TerminalPrompt, DifferentConfirmationWritesNothing) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(500));
    const PromptRun run = runOnTerminal(
        {"-out=" + (dir / "doc"), "-username=u", "-rounds=1", dir / "a.txt"}, "one\n", "two\n");
    EXPECT_EQ(run.status, writer::kExitCredentials);
    EXPECT_NE(run.terminal.find("The passwords do not match"), std::string::npos) << run.terminal;
    // The listing covers the whole directory, so a leftover temporary file would fail this as well
    // as a finished document.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"a.txt"}));
}

// A passphrase the writer would have to cut is refused, as an over-long line
// from standard input is; one of exactly 127 characters is taken whole.
TEST(TerminalPrompt, PassphraseOver127CharactersIsRefused) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(100));
    const std::vector<std::string> arguments = {"-out=" + (dir / "doc"), "-username=u", "-rounds=1",
                                                dir / "a.txt"};
    // 128 characters and the newline: one more than the longest accepted passphrase.
    const std::string tooLong = std::string(128, 'x') + "\n";
    const PromptRun refused = runOnTerminal(arguments, tooLong.c_str(), tooLong.c_str());
    EXPECT_EQ(refused.status, writer::kExitCredentials);
    EXPECT_NE(refused.terminal.find("The password is longer than 127 bytes"), std::string::npos)
        << refused.terminal;
    // The refusal follows the first answer directly, without asking for the confirmation.
    EXPECT_EQ(refused.terminal.find("Confirm password: "), std::string::npos);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"a.txt"}));

    const std::string longest = std::string(127, 'x') + "\n";
    const PromptRun taken = runOnTerminal(arguments, longest.c_str(), longest.c_str());
    ASSERT_EQ(taken.status, 0) << taken.terminal;
    // Decoding with the full 127 characters would fail if the writer had dropped the last one.
    EXPECT_EQ(decodeDocument(dir / "doc", "u", std::string(127, 'x').c_str()).result, 0);
}

// A signal that ends the writer at its password prompt gives the terminal
// its echo back first, then ends the process as it would have: the faults
// as well, whose handler puts the terminal back and lets them go on.
TEST(TerminalPrompt, TerminatingSignalRestoresEcho) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(100));
    for (const int signal :
         {SIGUSR1, SIGALRM, SIGPIPE, SIGTERM, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS}) {
        SCOPED_TRACE(signal);
        int master = -1;
        const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            reader_test::letFaultsEndThePrograms();
            const std::string out = "-out=" + (dir / "doc");
            const std::string input = dir / "a.txt";
            ::execl(TESMERA_WRITERC, TESMERA_WRITERC, out.c_str(), "-username=u", input.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string seen;
        ASSERT_TRUE(readUntil(master, "Password: ", seen)) << seen;
        struct termios settings = {};
        ASSERT_EQ(::tcgetattr(master, &settings), 0);
        EXPECT_EQ(settings.c_lflag & ECHO, 0u);
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(::tcgetattr(master, &settings), 0);
        ::close(master);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_NE(settings.c_lflag & ECHO, 0u);
    }
    EXPECT_EQ(dir.names(), (std::set<std::string>{"a.txt"}));
}

} // namespace
} // namespace writer_test
