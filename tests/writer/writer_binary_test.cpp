// The writer binary as a shell runs it: credentials kept out of the argument
// vector (a file, a descriptor, the environment) and their failures; the
// usability of the program itself (status and usage without arguments,
// -version, the summary's wording, the empty-password warning, -level); and,
// on a pseudo-terminal, -passwordfromstdin without echo and the progress line.
#include "cli/version.h"
#include "process_capture.h"
#include "writer_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace writer_test {
namespace {

using reader_test::Outcome;
using reader_test::TerminalChild;

// Starts the built writer program as a separate process and judges it by exit status, the exact
// text on its two output streams, and the document left behind. The WriterBinary fixture prepares
// a directory of input and credential files, and three parameterized suites derive from it for
// credential sources, general usability and the progress line. Runs without a terminal go through
// its run method, which expands {dir} in the arguments. Runs on a terminal go through
// startOnTerminal, where a test waits for a terminal state, types or sends a signal, and then
// calls finish for the outcome.
const std::string kLongLine(128, 'q');

// Copies by iterator over the string's whole length, so a zero byte inside the text reaches the
// file.
void writeText(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

// Replaces each {dir}, so that tables built before the directory exists can still name files in
// it: with /tmp/x, "-out={dir}/doc" becomes "-out=/tmp/x/doc". The search starts again from the
// beginning after each replacement, so the directory's own path must not contain the marker, or
// the loop would not end.
std::string expand(std::string text, const std::string& directory) {
    const std::string marker = "{dir}";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
        text.replace(at, marker.size(), directory);
    }
    return text;
}

// GoogleTest constructs a new fixture for each test, so each row starts with its own directory and
// no document from an earlier row.
class WriterBinary : public ::testing::Test {
protected:
    WriterBinary() {
        writeFile(dir_ / "a.txt", textBytes(3000));
        // The CR LF must not become part of the password, and the second line must be ignored: the
        // rows that read this file open their document with "Pass word" alone.
        writeText(dir_ / "pw", "Pass word\r\nnot it\n");
        writeText(dir_ / "user", "bob\n");
        // 128 characters before the line feed, one more than the 127 bytes a credential line may
        // have.
        writeText(dir_ / "long", kLongLine + "\n");
        // The length is given because the literal holds a zero byte: nine characters of "Pass
        // word", the zero, "x" and the line feed make 12. Without it the string would end at the
        // zero and the file would hold a plain password.
        writeText(dir_ / "pw-nul", std::string("Pass word\0x\n", 12));
    }

    // prefix runs before the writer ("env NAME=value", a shell opening fd 3).
    Outcome run(const std::vector<std::string>& prefix, const std::vector<std::string>& options,
                const std::string& input = "") {
        // The order is prefix, writer, options, so a prefix such as env or sh receives the writer
        // and its options as the command to run. Both lists go through expand, but input does not.
        std::vector<std::string> argv;
        for (const std::string& word : prefix) {
            argv.push_back(expand(word, dir_.path()));
        }
        argv.push_back(TESMERA_WRITERC);
        for (const std::string& option : options) {
            argv.push_back(expand(option, dir_.path()));
        }
        reader_test::RunOptions runOptions;
        // Becomes the writer's standard input. It is empty unless a caller passes something, which
        // is what the password_from_empty_stdin row depends on to reach the end of input at once.
        runOptions.input = input;
        return reader_test::runProgram(argv, runOptions);
    }

    TempDir dir_;
};

// The last two members have defaults, so a row that stops after err expects a document that opens
// with "u" and "Pass word". They matter only when status is 0.
struct SourceCase {
    const char* name;
    std::vector<std::string> prefix;
    std::vector<std::string> options; // the output and the input file are added
    // In these rows 0 means a document was written, 1 that a credential could not be read or was
    // refused, and 2 that the options contradict each other.
    int status;
    std::string err;            // {dir} expands
    const char* userName = "u"; // what the document then opens with
    const char* password = "Pass word";
};

void PrintTo(const SourceCase& row, std::ostream* out) {
    *out << row.name;
}

// With sh -c, the first word after the script is $0, here the password file, and the words that
// run appends become "$@". The script opens the file on descriptor 3 and then replaces itself with
// the writer, which inherits the open descriptor. The quotes keep arguments with blanks whole.
const std::vector<std::string> kShellWithFd3 = {"/bin/sh", "-c", "exec 3<\"$0\"; exec \"$@\"",
                                                "{dir}/pw"};

const std::vector<std::string> kShellWithZeroByteOnFd3 =
    reader_test::withInputOn(3, "{dir}/pw-nul");
const std::vector<std::string> kShellWithZeroByteOnStdin =
    reader_test::withInputOn(0, "{dir}/pw-nul");
// Killed after 10 s, should the writer wait for the end of a line that never
// ends; and the same with standard input on /dev/zero.
const std::vector<std::string> kWithinTenSeconds = reader_test::killedAfter(10);
const std::vector<std::string> kEndlessStdin =
    reader_test::killedAfter(10, reader_test::withInputOn(0, "/dev/zero"));
// A password file that is a FIFO, its writer slow to finish the line.
const std::vector<std::string> kSlowFifo =
    reader_test::withSlowFifo("{dir}/fifo", "Pass ", "word\n");

// Joins the prepared directory of WriterBinary with a row as parameter, so the test body can use
// run, dir_ and GetParam together.
class WriterSources : public WriterBinary, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(WriterSources, KeysTheDocumentFromTheSourceOrNamesIt) {
    const SourceCase& row = GetParam();
    std::vector<std::string> options = row.options;
    // Added after the row's own options, so that a row lists only what concerns its credentials.
    // The {dir} markers are still in place here and are expanded by run.
    options.insert(options.end(), {"-rounds=1", "-out={dir}/doc", "{dir}/a.txt"});
    const Outcome outcome = run(row.prefix, options);
    EXPECT_EQ(outcome.exitStatus, row.status) << outcome.err;
    // The whole of standard error is compared, so a row with an empty err also asserts that the
    // run printed no warning.
    EXPECT_EQ(outcome.err, expand(row.err, dir_.path()));
    // Checked apart from the exact text above, so that a message quoting the credential is
    // reported as such. The next line does the same for the over-long one.
    EXPECT_EQ(outcome.err.find("Pass word"), std::string::npos) << "a credential was shown";
    EXPECT_EQ(outcome.err.find(kLongLine), std::string::npos) << "a credential was shown";
    if (row.status != 0) {
        // A failed run must leave no content under the output name. The return matters as well:
        // there is nothing to decode in these rows.
        EXPECT_TRUE(readFile(dir_ / "doc").empty()) << "a document was written";
        return;
    }
    const DecodedDocument document = decodeDocument(dir_ / "doc", row.userName, row.password);
    EXPECT_EQ(document.result, 0);
    ASSERT_EQ(document.entries.size(), 1u);
    EXPECT_EQ(document.entries[0].bytes, textBytes(3000));
}

// Messages from a named source start with the option as it was typed, which is why their err texts
// repeat the argument up to the colon. The password_from_stdin and endless_user_name_from_stdin
// rows word theirs differently, as no such option names the source. The user_name_file row alone
// overrides the user name, with the "bob" its file holds.
INSTANTIATE_TEST_SUITE_P(
    Writer, WriterSources,
    ::testing::Values(
        SourceCase{"file_first_line_crlf", {}, {"-username=u", "-passwordfile={dir}/pw"}, 0, ""},
        SourceCase{"environment",
                   {"/usr/bin/env", "TESMERA_TEST_PW=Pass word"},
                   {"-username=u", "-passwordenv=TESMERA_TEST_PW"},
                   0,
                   ""},
        SourceCase{"descriptor", kShellWithFd3, {"-username=u", "-passwordfd=3"}, 0, ""},
        SourceCase{"user_name_file",
                   {},
                   {"-usernamefile={dir}/user", "-passwordfile={dir}/pw"},
                   0,
                   "",
                   "bob"},
        SourceCase{"missing_file",
                   {},
                   {"-username=u", "-passwordfile={dir}/none"},
                   1,
                   "-passwordfile={dir}/none: No such file or directory\n"},
        SourceCase{"over_long_line",
                   {},
                   {"-username=u", "-passwordfile={dir}/long"},
                   1,
                   "-passwordfile={dir}/long: the line is longer than 127 bytes\n"},
        // A zero byte would cut the password short: refused, and named without it.
        SourceCase{"file_with_zero_byte",
                   {},
                   {"-username=u", "-passwordfile={dir}/pw-nul"},
                   1,
                   "-passwordfile={dir}/pw-nul: the line holds a zero byte\n"},
        SourceCase{"descriptor_with_zero_byte",
                   kShellWithZeroByteOnFd3,
                   {"-username=u", "-passwordfd=3"},
                   1,
                   "-passwordfd=3: the line holds a zero byte\n"},
        // -passwordfromstdin reads its line as ever: the password ends at the zero byte.
        SourceCase{"password_from_stdin_ends_at_zero_byte",
                   kShellWithZeroByteOnStdin,
                   {"-username=u", "-passwordfromstdin"},
                   0,
                   ""},
        // A line that never ends is no credential: every source gives up on it at once.
        SourceCase{"endless_file",
                   kWithinTenSeconds,
                   {"-username=u", "-passwordfile=/dev/zero"},
                   1,
                   "-passwordfile=/dev/zero: the line is longer than 127 bytes\n"},
        SourceCase{"endless_descriptor",
                   kEndlessStdin,
                   {"-username=u", "-passwordfd=0"},
                   1,
                   "-passwordfd=0: the line is longer than 127 bytes\n"},
        SourceCase{"endless_user_name_file",
                   kWithinTenSeconds,
                   {"-usernamefile=/dev/zero", "-password=x"},
                   1,
                   "-usernamefile=/dev/zero: the line is longer than 127 bytes\n"},
        SourceCase{"endless_user_name_descriptor",
                   kEndlessStdin,
                   {"-usernamefd=0", "-password=x"},
                   1,
                   "-usernamefd=0: the line is longer than 127 bytes\n"},
        SourceCase{"endless_password_from_stdin",
                   kEndlessStdin,
                   {"-username=u", "-passwordfromstdin"},
                   1,
                   "The password is longer than 127 bytes\n"},
        SourceCase{"endless_user_name_from_stdin",
                   kEndlessStdin,
                   {"-password=x"},
                   1,
                   "The username is longer than 127 bytes\n"},
        // The number and text are the read's own: 0 at the end of input.
        SourceCase{"password_from_empty_stdin",
                   {},
                   {"-username=u", "-passwordfromstdin"},
                   1,
                   "Could not get password : 0 Success\n"},
        SourceCase{"slow_fifo", kSlowFifo, {"-username=u", "-passwordfile={dir}/fifo"}, 0, ""},
        SourceCase{"unset_variable",
                   {},
                   {"-username=u", "-passwordenv=TESMERA_TEST_UNSET_VARIABLE"},
                   1,
                   "-passwordenv=TESMERA_TEST_UNSET_VARIABLE: the variable is not set\n"},
        SourceCase{"descriptor_not_open",
                   {},
                   {"-username=u", "-passwordfd=9"},
                   1,
                   "-passwordfd=9: Bad file descriptor\n"},
        SourceCase{"given_twice",
                   {},
                   {"-username=u", "-password=x", "-passwordfile={dir}/pw"},
                   2,
                   "Give -password one way only: -password, -passwordfile, -passwordfd or "
                   "-passwordenv\n"},
        SourceCase{"with_password_from_stdin",
                   {},
                   {"-username=u", "-passwordfile={dir}/pw", "-passwordfromstdin"},
                   2,
                   "Give either -passwordfile or -passwordfromstdin, not both\n"},
        SourceCase{"without_credentials",
                   {},
                   {"-nocredentials", "-passwordfile={dir}/pw"},
                   2,
                   "-nocredentials documents open without credentials: drop the user name and "
                   "password sources\n"}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

// Both texts are compared in full. Only out is expanded before that; a marker placed in err would
// be compared as it stands.
struct UsabilityCase {
    const char* name;
    std::vector<std::string> options;
    int status;
    std::string out; // {dir} and {size} expand; empty: nothing
    std::string err;
};

void PrintTo(const UsabilityCase& row, std::ostream* out) {
    *out << row.name;
}

class WriterUsability : public WriterBinary, public ::testing::WithParamInterface<UsabilityCase> {};

TEST_P(WriterUsability, AnswersAsAPersonExpects) {
    const UsabilityCase& row = GetParam();
    // The second input of the two_entries row: 3000 bytes of a.txt and these 100 give the 3100 in
    // its summary.
    writeFile(dir_ / "b.txt", textBytes(100, 5));
    const Outcome outcome = run({}, row.options);
    EXPECT_EQ(outcome.exitStatus, row.status);
    // {size}: the size of the document written, as the summary must say.
    std::string out = expand(row.out, dir_.path());
    // The size is read from the finished document, so a row need not know it. Only the first
    // {size} is replaced, and the 6 is that marker's length. Rows without the marker never touch
    // the document, which many of them do not write.
    if (const size_t at = out.find("{size}"); at != std::string::npos) {
        out.replace(at, 6, std::to_string(readFile(dir_ / "doc").size()));
    }
    EXPECT_EQ(outcome.out, out);
    EXPECT_EQ(outcome.err, row.err);
}

const std::string kVersionLine = std::string("Tesmera Writer ") + cli::kVersion + "\n";
// Taken from the writer's own function, so rewording the help needs no change here. What the rows
// pin is where it goes: to standard error with status 2 when there are no arguments, and to
// standard output with status 0 for -help.
const std::string kUsage = writer::writerUsageText();

// The version rows put -version between an output and an input that does not exist in the test's
// directory, and expect only the version line: it wins over the rest of the command line. Rows
// that check a summary use -store, so the deflated count is 0 whatever the input. A level of -1
// must be refused just as 10 is, with the offending text in brackets.
INSTANTIATE_TEST_SUITE_P(
    Writer, WriterUsability,
    ::testing::Values(
        UsabilityCase{"no_argument", {}, 2, "", kUsage},
        UsabilityCase{"version", {"-version"}, 0, kVersionLine, ""},
        UsabilityCase{"version_among_others", {"-out=x", "-version", "y"}, 0, kVersionLine, ""},
        UsabilityCase{"help", {"-help"}, 0, kUsage, ""},
        UsabilityCase{"gnu_help", {"--help"}, 0, kUsage, ""},
        UsabilityCase{"gnu_version", {"-out=x", "--version", "y"}, 0, kVersionLine, ""},
        UsabilityCase{"misspelt_option_named",
                      {"-out={dir}/doc", "-stroe", "{dir}/a.txt"},
                      2,
                      "",
                      "Unknown option [-stroe] (did you mean -store?). Run 'tesmera-writerc -help' "
                      "for help.\n"},
        UsabilityCase{
            "one_entry",
            {"-store", "-username=u", "-password=p", "-rounds=1", "-out={dir}/doc", "{dir}/a.txt"},
            0,
            "Wrote {dir}/doc: 1 entry (0 deflated), {size} bytes from 3000\n",
            ""},
        UsabilityCase{"two_entries",
                      {"-store", "-username=u", "-password=p", "-rounds=1", "-out={dir}/doc",
                       "{dir}/a.txt", "{dir}/b.txt"},
                      0,
                      "Wrote {dir}/doc: 2 entries (0 deflated), {size} bytes from 3100\n",
                      ""},
        UsabilityCase{
            "empty_password",
            {"-store", "-username=u", "-password=", "-rounds=1", "-out={dir}/doc", "{dir}/a.txt"},
            0,
            "Wrote {dir}/doc: 1 entry (0 deflated), {size} bytes from 3000\n",
            "Warning: the password is empty; the document is keyed without one\n"},
        UsabilityCase{"no_credentials_no_warning",
                      {"-store", "-nocredentials", "-rounds=1", "-out={dir}/doc", "{dir}/a.txt"},
                      0,
                      "Wrote {dir}/doc: 1 entry (0 deflated), {size} bytes from 3000\n",
                      ""},
        UsabilityCase{"level_too_high",
                      {"-level=10", "-out={dir}/doc", "{dir}/a.txt"},
                      2,
                      "",
                      "Invalid deflate level [10]: give 0 to 9\n"},
        UsabilityCase{"level_not_a_number",
                      {"-level=-1", "-out={dir}/doc", "{dir}/a.txt"},
                      2,
                      "",
                      "Invalid deflate level [-1]: give 0 to 9\n"},
        UsabilityCase{"level_with_store",
                      {"-level=3", "-store", "-out={dir}/doc", "{dir}/a.txt"},
                      2,
                      "",
                      "-level sets how entries are deflated: drop -store or -level\n"}),
    [](const ::testing::TestParamInfo<UsabilityCase>& info) { return info.param.name; });

// The level reaches the compressor: the same input makes a smaller document
// at 9 than at 1, and either opens to the input; level 0 does not shrink it,
// so the entry is stored.
TEST_F(WriterBinary, DeflateLevelChangesTheDocument) {
    writeFile(dir_ / "big.txt", textBytes(400000));
    uint64_t sizes[3] = {};
    const char* levels[] = {"0", "1", "9"};
    for (int index = 0; index < 3; ++index) {
        // Gives doc0, doc1 and doc9, so each level keeps its own file. The path is already
        // complete, and expand finds no marker in it.
        const std::string out = dir_ / (std::string("doc") + levels[index]);
        const Outcome outcome =
            run({}, {std::string("-level=") + levels[index], "-username=u", "-password=p",
                     "-rounds=1", "-out=" + out, dir_ / "big.txt"});
        ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
        // Level 0 must be reported as stored, while 1 and 9 must each report one deflated entry.
        EXPECT_NE(outcome.out.find(index == 0 ? "(0 deflated)" : "(1 deflated)"), std::string::npos)
            << outcome.out;
        sizes[index] = readFile(out).size();
        const DecodedDocument document = decodeDocument(out, "u", "p");
        EXPECT_EQ(document.result, 0);
        ASSERT_EQ(document.entries.size(), 1u);
        EXPECT_EQ(document.entries[0].bytes, textBytes(400000));
    }
    // A stored entry keeps all its 400000 bytes, and the document's own structures come on top.
    EXPECT_GT(sizes[0], 400000u);
    EXPECT_LT(sizes[2], sizes[1]);
}

// Waits for the writer to turn echo off, looking up to 1000 times with 10 ms between, so about ten
// seconds before it gives up with false. Callers must do this before they type: text sent while
// echo is still on would appear in the terminal output and fail the test.
bool waitForSilence(const TerminalChild& child) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (!child.echoEnabled()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The writer on a terminal: standard input and standard error on it, standard
// output a pipe; a fault that ends it leaves no core file.
TerminalChild startOnTerminal(const std::vector<std::string>& options) {
    // The options are captured by value, so the child's function has its own copy and does not
    // depend on the caller's list.
    return TerminalChild([options] {
        reader_test::letFaultsEndThePrograms();
        // The pointers refer to the captured strings, which stay alive until execv replaces the
        // process. execv takes pointers to non-const char, hence the casts, and needs the null
        // pointer at the end.
        std::vector<char*> argv{const_cast<char*>(TESMERA_WRITERC)};
        for (const std::string& option : options) {
            argv.push_back(const_cast<char*>(option.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(TESMERA_WRITERC, argv.data());
        // Reached only when execv fails; 127 is the status a shell uses for a command it cannot
        // find.
        return 127;
    });
}

TEST_F(WriterBinary, PasswordFromStdinOnATerminalIsNotEchoed) {
    TerminalChild child = startOnTerminal({"-username=u", "-passwordfromstdin", "-rounds=1",
                                           "-out=" + (dir_ / "doc"), dir_ / "a.txt"});
    ASSERT_TRUE(waitForSilence(child)) << "echo stayed on while the password was read";
    child.type("Pass word\n");
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.exitStatus, 0) << child.terminalOutput();
    EXPECT_EQ(child.terminalOutput().find("Pass word"), std::string::npos)
        << "the password was echoed";
    // Asked after the child has finished, so it shows that the writer itself turned echo back on
    // before it left.
    EXPECT_TRUE(child.echoEnabled());
    EXPECT_EQ(decodeDocument(dir_ / "doc", "u", "Pass word").result, 0);
}

// The faults too: their handler puts the terminal back, and the signal then
// ends the writer.
TEST_F(WriterBinary, EchoComesBackWhenASignalEndsTheRead) {
    for (const int signal :
         {SIGTERM, SIGINT, SIGQUIT, SIGALRM, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS}) {
        TerminalChild child = startOnTerminal({"-username=u", "-passwordfromstdin", "-rounds=1",
                                               "-out=" + (dir_ / "doc"), dir_ / "a.txt"});
        ASSERT_TRUE(waitForSilence(child));
        // There is no line feed on purpose: the line stays unfinished, so the writer is still
        // reading when the signal arrives.
        child.type("Pass");
        child.sendSignal(signal);
        const Outcome outcome = child.finish();
        // The process must really die of the signal. A handler that restored the terminal and then
        // exited with an ordinary status would fail here.
        EXPECT_EQ(outcome.signal, signal);
        EXPECT_TRUE(child.echoEnabled()) << "echo stayed off after signal " << signal;
    }
}

// The progress line: on standard error when it is a terminal and the inputs
// are larger than 8 MiB, counting to their total, erased at the end.
struct ProgressCase {
    const char* name;
    // Compared by the writer with its 8 MiB threshold; the rows use one size at it and one above
    // it.
    size_t inputBytes;
    const char* layout; // "-store" or "-deflate"
    // True runs the writer with standard error on a pseudo-terminal, false through run, where it
    // is captured instead.
    bool terminal;
    bool shown;
};

void PrintTo(const ProgressCase& row, std::ostream* out) {
    *out << row.name;
}

class WriterProgress : public WriterBinary, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(WriterProgress, ShowsTheLineOnlyWhereItHelps) {
    const ProgressCase& row = GetParam();
    // Noise does not shrink, so the -deflate row works through data that gains nothing from
    // compression and must still finish at exactly 100%.
    writeFile(dir_ / "big.bin", noiseBytes(row.inputBytes));
    const std::vector<std::string> options = {
        row.layout,      "-username=u", "-password=p", "-rounds=1", "-out=" + (dir_ / "doc"),
        dir_ / "big.bin"};
    std::string stderrText;
    if (row.terminal) {
        TerminalChild child = startOnTerminal(options);
        const Outcome outcome = child.finish();
        ASSERT_EQ(outcome.exitStatus, 0) << child.terminalOutput();
        stderrText = child.terminalOutput();
    } else {
        const Outcome outcome = run({}, options);
        ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
        stderrText = outcome.err;
    }
    if (!row.shown) {
        // Nothing at all may be written, not even a carriage return or blanks.
        EXPECT_EQ(stderrText, "");
        return;
    }
    const std::string total = "\r9.0 of 9.0 MiB  100%"; // every byte counted once
    EXPECT_NE(stderrText.find(total), std::string::npos) << stderrText;
    ASSERT_FALSE(stderrText.empty());
    // A drawing starts with a carriage return and ends in a percent sign, so a final carriage
    // return means that something followed the last drawing.
    EXPECT_EQ(stderrText.back(), '\r') << "the line was not erased";
    const size_t lastDraw = stderrText.rfind(total);
    // Skips the carriage return that opens the last drawing and cuts at the next one. From "\r9.0
    // of 9.0 MiB  100%\r   \r" this leaves "\r   \r", which may hold only blanks and carriage
    // returns.
    const std::string erased = stderrText.substr(stderrText.find('\r', lastDraw + 1));
    EXPECT_EQ(erased.find_first_not_of("\r "), std::string::npos) << erased;
}

// An interrupted run takes its line with it: nothing but spaces and carriage
// returns follows the last drawing.
TEST_F(WriterBinary, ProgressLineIsErasedWhenInterrupted) {
    // 64 MiB at level 9 gives the run enough work to be still going when the first drawing is seen
    // and the signal sent. If it finishes first, the check on outcome.signal reports that.
    writeFile(dir_ / "big.bin", noiseBytes(64u * 1024 * 1024));
    TerminalChild child = startOnTerminal({"-level=9", "-username=u", "-password=p", "-rounds=1",
                                           "-out=" + (dir_ / "doc"), dir_ / "big.bin"});
    // The signal may go out only once a line has been drawn; before that there would be nothing to
    // erase.
    ASSERT_TRUE(child.waitForTerminal(" MiB")) << child.terminalOutput();
    child.sendSignal(SIGINT);
    const Outcome outcome = child.finish();
    ASSERT_EQ(outcome.signal, SIGINT) << "the run ended before the signal";
    const std::string& terminal = child.terminalOutput();
    // Cuts from the last " MiB" rather than from the start of the drawing, as the numbers at the
    // moment of the signal are unknown. A percentage may still follow it, so the blank check
    // begins at the next carriage return.
    const size_t lastDraw = terminal.rfind(" MiB");
    const std::string after = terminal.substr(lastDraw);
    const size_t erase = after.find('\r');
    ASSERT_NE(erase, std::string::npos) << "the line stayed on the terminal";
    EXPECT_EQ(after.find_first_not_of("\r ", erase), std::string::npos) << after;
    EXPECT_EQ(terminal.back(), '\r');
}

constexpr size_t kNineMiB = 9u * 1024 * 1024;
constexpr size_t kEightMiB = 8u * 1024 * 1024;

// The row at exactly 8 MiB expects no line, which fixes the comparison as strictly larger. The
// pipe row uses the same 9 MiB as the first, so the missing terminal is the only difference
// between them.
INSTANTIATE_TEST_SUITE_P(
    Writer, WriterProgress,
    ::testing::Values(ProgressCase{"stored_on_terminal", kNineMiB, "-store", true, true},
                      ProgressCase{"deflated_on_terminal", kNineMiB, "-deflate", true, true},
                      ProgressCase{"at_the_threshold", kEightMiB, "-store", true, false},
                      ProgressCase{"standard_error_a_pipe", kNineMiB, "-store", false, false}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

} // namespace
} // namespace writer_test
