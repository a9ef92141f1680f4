// The reader binary on real documents: extraction into the output directory,
// the launch of an application on the first file, document strings in the
// outputs, and the password typed on a terminal.
#include "document_builder.h"
#include "expected_messages.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace reader_test {
namespace {

// Printed on standard output with exit status 1 when the application can't be found. The launch
// table expects it for an empty name, for "sh" under -synchronous and for a bare name that PATH
// doesn't hold.
constexpr const char* kNotFoundReport =
    "Could not execute program name specified: Error executing 'openwith' command "
    "(-1876951038)\n";
// Expected when the named file exists but can't be executed. The table provokes it with doc.emd,
// which the fixture writes without the executable argument. Only the number differs from the
// report above.
constexpr const char* kNotRunnableReport =
    "Could not execute program name specified: Error executing 'openwith' command "
    "(-1876951027)\n";

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// directory, document and viewer, and a "record" file can't be left over from an earlier launch.
class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() {
        DocumentRecipe recipe;
        // The first name holds a space, so a launch that split the path would record two arguments
        // instead of one. The second entry is deflated and 5003 bytes long, which takes extraction
        // through decompression as well.
        recipe.entries = {{"report one.txt", "first entry\n"},
                          {"b.txt", std::string(5000, 'z') + "end", true}};
        document_ = directory_.file("doc.emd");
        writeFile(document_, buildDocument(recipe));
        // The viewer writes its argument count and then one argument per line, so opening
        // "./report one.txt" records "1\n./report one.txt\n". It exits with 3, while the launch
        // rows expect 0: the reader must not pass on the application's status.
        writeFile(directory_.file("viewer"),
                  "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + directory_.file("record") +
                      "'\nexit 3\n",
                  true);
    }

    // The reader starts inside the temporary directory, so relative paths such as -outdir=out or
    // "./report one.txt" resolve there. Input is empty unless a test supplies some.
    Outcome run(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), TESMERA_READER_BINARY);
        RunOptions options;
        options.input = input;
        options.workingDirectory = directory_.path();
        return runProgram(arguments, options);
    }

    std::string document(const DocumentRecipe& recipe, const std::string& name) {
        const std::string path = directory_.file(name);
        writeFile(path, buildDocument(recipe));
        return path;
    }

    TemporaryDirectory directory_;
    std::string document_;
};

TEST_F(EndToEnd, ExtractsEveryEntryIntoTheOutputDirectory) {
    ASSERT_EQ(::mkdir(directory_.file("out").c_str(), 0700), 0);
    const Outcome outcome = run({"-username=alice", "-password=secret", "-outdir=out", document_});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "");
    // The listing must match exactly, so a temporary file left behind in the output directory
    // fails the test too.
    EXPECT_EQ(listDirectory(directory_.file("out")),
              (std::vector<std::string>{"b.txt", "report one.txt"}));
    EXPECT_EQ(readFile(directory_.file("out/report one.txt")), "first entry\n");
    EXPECT_EQ(readFile(directory_.file("out/b.txt")), std::string(5000, 'z') + "end");
}

TEST_F(EndToEnd, EmptyOutputDirectoryMeansTheWorkingDirectory) {
    const Outcome outcome = run({"-outdir=", "-username=alice", "-password=secret", document_});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(readFile(directory_.file("report one.txt")), "first entry\n");
}

// The options and the record are expanded before use, but out and err are compared as written, so
// a placeholder in either would never match. No row sets err, so every launch must leave standard
// error empty.
struct LaunchCase {
    const char* name;
    std::vector<std::string> options; // {viewer} and {dir} expand
    std::string out;
    int exitStatus;
    std::string record; // what the viewer recorded; "" when it never ran
    std::string err = "";
};

// GoogleTest finds this overload by argument-dependent lookup and shows the row's name in a
// failure, not a dump of the struct's bytes.
void PrintTo(const LaunchCase& row, std::ostream* out) {
    *out << row.name;
}

const LaunchCase kLaunchCases[] = {
    {"WaitingFormGetsTheDoubledSlashPath",
     {"-synchronous", "-outdir={dir}/out/", "-openwith={viewer}"},
     "",
     0,
     "1\n{dir}/out//report one.txt\n"},
    {"WaitingFormRelativeToTheWorkingDirectory",
     {"-synchronous", "-openwith={viewer}"},
     "",
     0,
     "1\n./report one.txt\n"},
    {"WaitingFormEmptyApplication",
     {"-synchronous", "-openwith="},
     kNotFoundReport,
     1,
     "",
     "tesmera-readerc: -openwith=: No such file or directory\n"},
    {"WaitingFormNoPathSearch",
     {"-synchronous", "-openwith=sh"},
     kNotFoundReport,
     1,
     "",
     "tesmera-readerc: -openwith=sh: No such file or directory\n"},
    {"DetachedFormEmptyApplication",
     {"-openwith="},
     kNotFoundReport,
     1,
     "",
     "tesmera-readerc: -openwith=: No such file or directory\n"},
    {"DetachedFormNotInPath",
     {"-openwith=tesmera-no-such-viewer"},
     kNotFoundReport,
     1,
     "",
     "tesmera-readerc: -openwith=tesmera-no-such-viewer: No such file or directory\n"},
    {"DetachedFormNotExecutable",
     {"-openwith={dir}/doc.emd"},
     kNotRunnableReport,
     1,
     "",
     "tesmera-readerc: -openwith={dir}/doc.emd: Permission denied\n"},
    {"WaitSearchesPath", {"-wait", "-openwith=viewer"}, "", 0, "1\n./report one.txt\n"},
    {"WaitWinsOverSynchronous",
     {"-synchronous", "-wait", "-openwith=viewer"},
     "",
     0,
     "1\n./report one.txt\n"},
    {"WaitEmptyApplication",
     {"-wait", "-openwith="},
     kNotFoundReport,
     1,
     "",
     "tesmera-readerc: -openwith=: No such file or directory\n"},
    {"OpenWithWithoutValueLaunchesNothing", {"-synchronous", "-openwith"}, "", 0, ""},
};

class Launch : public EndToEnd, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(Launch, OpensTheFirstExtractedFile) {
    const LaunchCase& row = GetParam();
    ASSERT_EQ(::mkdir(directory_.file("out").c_str(), 0700), 0);
    const auto expand = [&](std::string text) {
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{viewer}", directory_.file("viewer")},
              {"{dir}", directory_.path()}}) {
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    };
    std::vector<std::string> arguments = {"-username=alice", "-password=secret"};
    for (const std::string& option : row.options) {
        arguments.push_back(expand(option));
    }
    arguments.push_back(document_);
    // The viewer by bare name is found through PATH only.
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (directory_.path() + ":" + oldPath).c_str(), 1);
    const Outcome outcome = run(arguments);
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.exitStatus, row.exitStatus);
    EXPECT_EQ(outcome.err, expand(row.err));
    const std::string record = directory_.file("record");
    EXPECT_EQ(fileExists(record) ? readFile(record) : "", expand(row.record));
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// which limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(Table, Launch, ::testing::ValuesIn(kLaunchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, EntryNamedLikeAnOptionReachesTheApplicationAsAFile) {
    DocumentRecipe recipe;
    recipe.entries = {{"-rf", "not an option\n"}};
    const std::string hostile = document(recipe, "hostile.emd");
    const Outcome outcome = run({"-username=alice", "-password=secret", "-synchronous",
                                 "-openwith=" + directory_.file("viewer"), hostile});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(readFile(directory_.file("-rf")), "not an option\n");
    // The "./" in front keeps the application from reading "-rf" as an option.
    EXPECT_EQ(readFile(directory_.file("record")), "1\n./-rf\n");
}

TEST_F(EndToEnd, NothingExtractedLaunchesNothing) {
    const std::string empty = document({}, "empty.emd");
    const Outcome outcome = run({"-username=alice", "-password=secret", "-synchronous",
                                 "-openwith=" + directory_.file("viewer"), empty});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fileExists(directory_.file("record")));
}

// The wait is measured on the monotonic clock: with the calendar clock
// standing still it still ends (an alarm ends a reader that never would).
TEST_F(EndToEnd, FailureWaitEndsWhenTheCalendarClockStandsStill) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a preloaded library would come before the sanitizer's runtime";
#endif
    RunOptions options;
    options.workingDirectory = directory_.path();
    const Outcome outcome = runInChild(
        [&] {
            ::setenv("LD_PRELOAD", TESMERA_FROZEN_CLOCK, 1);
            ::alarm(20);
            return execProgram(
                {TESMERA_READER_BINARY, "-username=alice", "-password=Secret", document_});
        },
        options);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitStatus, 241);
    EXPECT_EQ(outcome.out, "Decoding error code : -15\n" + std::string(kCantDecodeFileText) + "\n");
    EXPECT_GE(outcome.seconds, 3.0);
}

// The password differs from the right one only in the case of its first letter. An exit status
// keeps eight bits, so -15 arrives as 256 - 15 = 241.
TEST_F(EndToEnd, WrongPasswordIsReportedAfterTheWait) {
    const Outcome outcome = run({"-username=alice", "-password=Secret", document_});
    EXPECT_EQ(outcome.exitStatus, 241);
    EXPECT_EQ(outcome.out, "Decoding error code : -15\n" + std::string(kCantDecodeFileText) + "\n");
    EXPECT_GE(outcome.seconds, 3.0);
}

TEST_F(EndToEnd, TrailingLineEndsOfTypedCredentialsAreRemoved) {
    // One line ends in "\r\n" and the other in "\n". A carriage return left on the user name would
    // make decoding fail.
    const Outcome outcome = run({"-passwordfromstdin", document_}, "alice\r\nsecret\n");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "Username: ");
    EXPECT_EQ(readFile(directory_.file("report one.txt")), "first entry\n");
}

TEST_F(EndToEnd, DocumentStringsWordTheOutputs) {
    DocumentRecipe recipe;
    recipe.entries = {{"a.txt", "a"}};
    recipe.strings = {{"CantDecodeFile", "Those details are wrong."},
                      {"UserNameLabel", ""},
                      {"Prompt", "Welcome.\nSign in."}};
    const std::string worded = document(recipe, "worded.emd");

    const Outcome answer = run({"-geterrorstring=-15", worded});
    EXPECT_EQ(answer.out, "Those details are wrong.\n");
    EXPECT_EQ(answer.exitStatus, 0);

    const Outcome gui = run({"-internalguicall", worded});
    // The recipe sets no flags itself; buildDocument adds bit 30 because there are strings, and 1
    // << 30 is 1073741824. The 20 characters are "flags<=>" (8), the number (10), the line end and
    // the first letter of the next key.
    EXPECT_EQ(gui.out.substr(0, 20), "flags<=>1073741824\nc");
    EXPECT_NE(gui.out.find("\ncantDecodeFile<=>Those details are wrong.\nfileCorrupt<=>"),
              std::string::npos);
    // The empty UserNameLabel replaces the default "Username", while passwordLabel, which the
    // document doesn't set, keeps its own. The line break inside the prompt is printed unescaped.
    EXPECT_NE(gui.out.find("\nuserNameLabel<=>\npasswordLabel<=>Password\n"
                           "prompt<=>Welcome.\nSign in.\nopeningTitle"),
              std::string::npos);

    // No input is given, so reading the user name fails at once, after the document's prompt and a
    // blank line have been printed. Only the start of the output is compared.
    const Outcome asked = run({"-passwordfromstdin", worded});
    EXPECT_EQ(asked.exitStatus, 1);
    const std::string expected =
        "Welcome.\nSign in.\n\nPlease enter the username: Could not get username : ";
    EXPECT_EQ(asked.out.substr(0, expected.size()), expected);
}

TEST_F(EndToEnd, NoCredentialsFlagDecodesWithoutAnyPrompt) {
    DocumentRecipe recipe;
    recipe.userName = "";
    recipe.password = "";
    // With this flag the document is encoded with empty credentials and the reader is run without
    // credential options or input, so a prompt would show up in the output.
    recipe.flags = 0x80000000u;
    recipe.entries = {{"open.txt", "no secrets"}};
    const std::string open = document(recipe, "open.emd");
    const Outcome outcome = run({open});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(readFile(directory_.file("open.txt")), "no secrets");
}

TEST_F(EndToEnd, PasswordTypedOnTheTerminal) {
    const std::string binary = TESMERA_READER_BINARY;
    const std::string path = document_;
    const std::string workingDirectory = directory_.path();
    TerminalChild child([&] {
        // The terminal child isn't given a working directory, so it changes there itself. A
        // failure returns 126, which the exit status check below reports.
        if (::chdir(workingDirectory.c_str()) != 0) {
            return 126;
        }
        return execProgram({binary, path});
    });
    child.type("alice\n");
    // Waiting for the prompt makes sure the reader has reached the password step before echo is
    // checked and the password is typed. Typing earlier could let the terminal echo it.
    ASSERT_TRUE(child.waitForTerminal("Password: "));
    EXPECT_FALSE(child.echoEnabled());
    child.type("secret\n");
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.exitStatus, 0);
    // "Password: " is missing here because that prompt goes to the terminal, not to standard
    // output.
    EXPECT_EQ(outcome.out, "Username: ");
    EXPECT_EQ(child.terminalOutput().find("secret"), std::string::npos);
    EXPECT_EQ(readFile(directory_.file("report one.txt")), "first entry\n");
}

} // namespace
} // namespace reader_test
