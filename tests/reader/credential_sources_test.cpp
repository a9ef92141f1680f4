// The reader binary with credentials kept out of its argument vector: a
// file's first line, a line from a descriptor, an environment variable; the
// failures that name the source without showing what it held; and a
// password typed at a terminal with -passwordfromstdin, which is not echoed.
#include "document_builder.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace reader_test {
namespace {

// One byte over the 127 that the expected messages name as the limit, so it is the shortest value
// that must be refused.
const std::string kLongLine(128, 'q');

class CredentialSources : public ::testing::Test {
protected:
    CredentialSources() {
        DocumentRecipe recipe; // alice / secret
        recipe.entries = {{"a.txt", "first entry\n"}};
        document_ = directory_.file("doc.emd");
        writeFile(document_, buildDocument(recipe));
        writeFile(directory_.file("pw"), "secret\nnot the password\n");
        writeFile(directory_.file("pw-crlf"), "secret\r\n");
        writeFile(directory_.file("user"), "alice\n");
        writeFile(directory_.file("long"), kLongLine + "\n");
        writeFile(directory_.file("empty"), "");
        writeFile(directory_.file("pw-nul"), std::string("secret\0x\n", 9));
    }

    // {dir} in an argument expands to the test's directory.
    static std::string expand(std::string text, const std::string& directory) {
        const std::string marker = "{dir}";
        // Each search starts again from the beginning of the text, so the loop ends only because
        // the directory's path does not itself contain the marker.
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
            text.replace(at, marker.size(), directory);
        }
        return text;
    }

    // prefix runs before the reader: "env NAME=value" or a shell that opens
    // descriptor 3 on a file ("exec 3<file").
    Outcome run(const std::vector<std::string>& prefix, const std::vector<std::string>& options,
                const std::string& input) {
        // The order is prefix, reader, output directory, options, document. With a prefix, the
        // first word is the program that gets started and the reader's whole command line becomes
        // its trailing arguments.
        std::vector<std::string> argv;
        for (const std::string& word : prefix) {
            argv.push_back(expand(word, directory_.path()));
        }
        argv.push_back(TESMERA_READER_BINARY);
        argv.push_back("-outdir=" + directory_.path());
        for (const std::string& option : options) {
            argv.push_back(expand(option, directory_.path()));
        }
        argv.push_back(document_);
        RunOptions runOptions;
        runOptions.input = input;
        return runProgram(argv, runOptions);
    }

    TemporaryDirectory directory_;
    std::string document_;
};

// After -c and the script, sh takes the next word as $0, here the password file, and the rest as
// "$@", here the reader with its arguments. The second exec replaces the shell, so the reader
// inherits descriptor 3 and its exit status is the one the test sees.
const std::vector<std::string> kShellWithFd3 = {"/bin/sh", "-c", "exec 3<\"$0\"; exec \"$@\"",
                                                "{dir}/pw"};

const std::vector<std::string> kShellWithZeroByteOnFd3 =
    reader_test::withInputOn(3, "{dir}/pw-nul");
const std::vector<std::string> kShellWithZeroByteOnStdin =
    reader_test::withInputOn(0, "{dir}/pw-nul");
// Killed after 10 s, should the reader wait for the end of a line that never
// ends; and the same with standard input on /dev/zero.
const std::vector<std::string> kWithinTenSeconds = reader_test::killedAfter(10);
const std::vector<std::string> kEndlessStdin =
    reader_test::killedAfter(10, reader_test::withInputOn(0, "/dev/zero"));
// A password file that is a FIFO, its writer slow to finish the line.
const std::vector<std::string> kSlowFifo = reader_test::withSlowFifo("{dir}/fifo", "sec", "ret\n");

const std::string kTooLongForStdin =
    std::to_string(EMSGSIZE) + " " + std::strerror(EMSGSIZE) + "\n";

// One run of the reader and all that it may show. The exit status also decides whether a.txt must
// exist afterwards: 0 means extracted, anything else means no file.
struct SourceCase {
    const char* name;
    std::vector<std::string> prefix;
    std::vector<std::string> options;
    std::string input;
    int exitStatus;
    std::string out;
    std::string err; // {dir} expands
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SourceCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const SourceCase& row, std::ostream* out) {
    *out << row.name;
}

// The parameter is added here and not in the base fixture, because the terminal tests share that
// fixture and take no parameter.
class SourceTable : public CredentialSources, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceTable, ReadsTheSourceOrNamesIt) {
    const SourceCase& row = GetParam();
    const Outcome outcome = run(row.prefix, row.options, row.input);
    EXPECT_EQ(outcome.exitStatus, row.exitStatus) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, expand(row.err, directory_.path()));
    // These two checks stand apart from the exact comparison above so that a leak is reported as
    // such. They matter most for rows like password_given_twice, where the secret is in the
    // argument vector and the message must name only the options.
    EXPECT_EQ(outcome.err.find("secret"), std::string::npos) << "a credential was shown";
    EXPECT_EQ(outcome.err.find(kLongLine), std::string::npos) << "a credential was shown";
    const bool extracted = fileExists(directory_.file("a.txt"));
    // Checked in both directions: a run that fails over its credentials must not leave an
    // extracted file behind.
    EXPECT_EQ(extracted, row.exitStatus == 0);
    if (extracted) {
        EXPECT_EQ(readFile(directory_.file("a.txt")), "first entry\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, SourceTable,
    ::testing::Values(
        SourceCase{
            "file_first_line", {}, {"-username=alice", "-passwordfile={dir}/pw"}, "", 0, "", ""},
        SourceCase{
            "file_crlf", {}, {"-username=alice", "-passwordfile={dir}/pw-crlf"}, "", 0, "", ""},
        SourceCase{"both_from_files",
                   {},
                   {"-usernamefile={dir}/user", "-passwordfile={dir}/pw"},
                   "",
                   0,
                   "",
                   ""},
        SourceCase{"environment",
                   {"/usr/bin/env", "TESMERA_TEST_PW=secret"},
                   {"-username=alice", "-passwordenv=TESMERA_TEST_PW"},
                   "",
                   0,
                   "",
                   ""},
        SourceCase{
            "descriptor", kShellWithFd3, {"-username=alice", "-passwordfd=3"}, "", 0, "", ""},
        // The user name is read before the password, so one input holds both in that order.
        SourceCase{"both_from_standard_input",
                   {},
                   {"-usernamefd=0", "-passwordfd=0"},
                   "alice\nsecret\n",
                   0,
                   "",
                   ""},
        // A user name from a file is not asked for; the password still comes from the input.
        SourceCase{"user_name_file_password_from_stdin",
                   {},
                   {"-usernamefile={dir}/user", "-passwordfromstdin"},
                   "secret\n",
                   0,
                   "",
                   ""},
        SourceCase{"missing_file",
                   {},
                   {"-username=alice", "-passwordfile={dir}/none"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordfile={dir}/none: No such file or directory\n"},
        SourceCase{"empty_file",
                   {},
                   {"-username=alice", "-passwordfile={dir}/empty"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordfile={dir}/empty: no line to read\n"},
        SourceCase{"over_long_line",
                   {},
                   {"-username=alice", "-passwordfile={dir}/long"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordfile={dir}/long: the line is longer than 127 "
                   "bytes\n"},
        // A zero byte would cut the password short: refused, and named without it.
        SourceCase{"file_with_zero_byte",
                   {},
                   {"-username=alice", "-passwordfile={dir}/pw-nul"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordfile={dir}/pw-nul: the line holds a zero byte\n"},
        SourceCase{"descriptor_with_zero_byte",
                   kShellWithZeroByteOnFd3,
                   {"-username=alice", "-passwordfd=3"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordfd=3: the line holds a zero byte\n"},
        // -passwordfromstdin reads its line as ever: the password ends at the zero byte.
        SourceCase{"password_from_stdin_ends_at_zero_byte",
                   kShellWithZeroByteOnStdin,
                   {"-username=alice", "-passwordfromstdin"},
                   "",
                   0,
                   "",
                   ""},
        // A line that never ends is no credential: every source gives up on it at once.
        SourceCase{"endless_file",
                   kWithinTenSeconds,
                   {"-username=alice", "-passwordfile=/dev/zero"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordfile=/dev/zero: the line is longer than 127 bytes\n"},
        SourceCase{"endless_descriptor",
                   kEndlessStdin,
                   {"-username=alice", "-passwordfd=0"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordfd=0: the line is longer than 127 bytes\n"},
        SourceCase{"endless_user_name_file",
                   kWithinTenSeconds,
                   {"-usernamefile=/dev/zero", "-password=secret"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -usernamefile=/dev/zero: the line is longer than 127 "
                   "bytes\n"},
        SourceCase{"endless_user_name_descriptor",
                   kEndlessStdin,
                   {"-usernamefd=0", "-password=secret"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -usernamefd=0: the line is longer than 127 bytes\n"},
        SourceCase{"endless_password_from_stdin",
                   kEndlessStdin,
                   {"-username=alice", "-passwordfromstdin"},
                   "",
                   1,
                   "Could not get password : " + kTooLongForStdin,
                   ""},
        SourceCase{"endless_user_name_from_stdin",
                   kEndlessStdin,
                   {"-password=secret"},
                   "",
                   1,
                   "Username: Could not get username : " + kTooLongForStdin,
                   ""},
        SourceCase{
            "slow_fifo", kSlowFifo, {"-username=alice", "-passwordfile={dir}/fifo"}, "", 0, "", ""},
        SourceCase{"unset_variable",
                   {},
                   {"-username=alice", "-passwordenv=TESMERA_TEST_UNSET_VARIABLE"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordenv=TESMERA_TEST_UNSET_VARIABLE: the variable is "
                   "not set\n"},
        SourceCase{"over_long_variable",
                   {"/usr/bin/env", "TESMERA_TEST_PW=" + kLongLine},
                   {"-username=alice", "-passwordenv=TESMERA_TEST_PW"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordenv=TESMERA_TEST_PW: the value is longer than 127 "
                   "bytes\n"},
        SourceCase{"descriptor_not_a_number",
                   {},
                   {"-username=alice", "-passwordfd=3x"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordfd=3x: not a descriptor number\n"},
        SourceCase{"descriptor_not_open",
                   {},
                   {"-username=alice", "-passwordfd=9"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -passwordfd=9: Bad file descriptor\n"},
        SourceCase{"user_name_source_fails_first",
                   {},
                   {"-usernamefile={dir}/none", "-passwordfile={dir}/pw"},
                   "",
                   1,
                   "",
                   "tesmera-readerc: -usernamefile={dir}/none: No such file or directory\n"},
        SourceCase{"password_given_twice",
                   {},
                   {"-password=secret", "-passwordfile={dir}/pw"},
                   "",
                   255,
                   "",
                   "tesmera-readerc: the password is given more than once: use one of "
                   "-password, -passwordfile, -passwordfd and -passwordenv\n"},
        SourceCase{"user_name_given_twice",
                   {"/usr/bin/env", "U=alice"},
                   {"-usernameenv=U", "-usernamefile={dir}/user", "-password=x"},
                   "",
                   255,
                   "",
                   "tesmera-readerc: the username is given more than once: use one of "
                   "-username, -usernamefile, -usernamefd and -usernameenv\n"},
        // An empty -password= is no password, as ever: the file gives it.
        SourceCase{"empty_password_text_and_file",
                   {},
                   {"-username=alice", "-password=", "-passwordfile={dir}/pw"},
                   "",
                   0,
                   "",
                   ""}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

// Waits until the child has switched the terminal's echo off (it is reading).
bool waitForSilence(const TerminalChild& child) {
    // The child switches echo off at a moment the test cannot know, so it is polled: 1000 attempts
    // with 10 ms between them give it at least ten seconds before the test gives up.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (!child.echoEnabled()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class TerminalInput : public CredentialSources {
protected:
    // The reader with standard input and standard error on a terminal, the
    // password read from there (-passwordfromstdin) or, with passwordOption
    // null, asked for on the controlling terminal; a fault that ends it leaves no core file.
    TerminalChild start(const char* passwordOption = "-passwordfromstdin") {
        const std::string document = document_;
        const std::string outDir = "-outdir=" + directory_.path();
        return TerminalChild([document, outDir, passwordOption] {
            reader_test::letFaultsEndThePrograms();
            std::vector<const char*> argv = {TESMERA_READER_BINARY, "-username=alice",
                                             outDir.c_str(), document.c_str()};
            if (passwordOption != nullptr) {
                argv.insert(argv.begin() + 2, passwordOption);
            }
            argv.push_back(nullptr);
            ::execv(TESMERA_READER_BINARY, const_cast<char* const*>(argv.data()));
            return 127;
        });
    }
};

TEST_F(TerminalInput, PasswordFromStdinIsNotEchoed) {
    TerminalChild child = start();
    // Typing has to wait for this. Input sent while echo is still on would be shown by the
    // terminal itself, and the test would fail for a reason that is not the reader's.
    ASSERT_TRUE(waitForSilence(child)) << "echo stayed on while the password was read";
    child.type("secret\n");
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.out << child.terminalOutput();
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(child.terminalOutput().find("secret"), std::string::npos)
        << "the password was echoed";
    // A normal end must also leave the terminal as it was found, with echo on.
    EXPECT_TRUE(child.echoEnabled());
    EXPECT_EQ(readFile(directory_.file("a.txt")), "first entry\n");
}

TEST_F(TerminalInput, EchoComesBackWhenASignalEndsTheRead) {
    // Each signal needs a new child, because the one before it has ended. SIGKILL could not be
    // listed: a process cannot catch it, so nothing could restore the echo.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
        TerminalChild child = start();
        ASSERT_TRUE(waitForSilence(child));
        child.type("sec"); // part of a line
        child.sendSignal(signal);
        const Outcome outcome = child.finish();
        // The child must die of the signal itself, not exit with some status after catching it, so
        // that its parent sees the true cause.
        EXPECT_EQ(outcome.signal, signal);
        EXPECT_TRUE(child.echoEnabled()) << "echo stayed off after signal " << signal;
    }
}

// The faults, sent while the password is typed on standard input or at the
// prompt: their handler puts the terminal back, and the signal then ends the
// reader.
TEST_F(TerminalInput, EchoComesBackWhenAFaultEndsTheRead) {
    for (const char* option : {"-passwordfromstdin", static_cast<const char*>(nullptr)}) {
        for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS}) {
            SCOPED_TRACE(std::string(option != nullptr ? option : "prompt") + " signal " +
                         std::to_string(signal));
            TerminalChild child = start(option);
            ASSERT_TRUE(waitForSilence(child));
            child.type("sec");
            child.sendSignal(signal);
            const Outcome outcome = child.finish();
            EXPECT_EQ(outcome.signal, signal);
            EXPECT_TRUE(child.echoEnabled());
        }
    }
}

// A stop in the middle of the line gives the terminal back; once the process
// goes on (here the system discards the stop, as the child leads its own
// session), echo is off again and the line typed so far is kept.
TEST_F(TerminalInput, StopInTheMiddleOfTheLineKeepsWhatWasTyped) {
    TerminalChild child = start();
    ASSERT_TRUE(waitForSilence(child));
    child.type("sec");
    child.sendSignal(SIGTSTP);
    // This wait must come before the next one. Echo is already off from before the signal, so
    // waitForSilence alone could succeed at once, before the stop was handled at all.
    ASSERT_TRUE(child.waitForTerminal("\r\n")) << "the terminal was not given back";
    ASSERT_TRUE(waitForSilence(child)) << "echo stayed on after the stop";
    // Together with the first part this makes "secret". Had the stop thrown away "sec", the
    // password would be "ret" and the document would not open.
    child.type("ret\n");
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.exitStatus, 0) << child.terminalOutput();
    // The search is for the first half only, because the password was typed in two pieces and
    // showing the kept part again after the stop would also be a leak.
    EXPECT_EQ(child.terminalOutput().find("sec"), std::string::npos);
    EXPECT_EQ(readFile(directory_.file("a.txt")), "first entry\n");
}

} // namespace
} // namespace reader_test
