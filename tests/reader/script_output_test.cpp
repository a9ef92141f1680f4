// The reader binary as scripts use it: standard output that carries only
// the result in -list, -listformat, -test and -stdout, resumable extraction
// with -skipexisting, a document read from a pipe, and paths shown as a
// person writes them.
#include "document_builder.h"
#include "expected_messages.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace reader_test {
namespace {

// The listing of docs(): "hello\n" is 6 bytes and the second entry 3000, hence the total of 3006.
// It is compared byte for byte, so a change of spacing alone fails the tests.
const std::string kJson = "{\n"
                          "  \"entries\": [\n"
                          "    {\"name\": \"README.md\", \"size\": 6, \"kind\": \"stored\", "
                          "\"expiry\": null},\n"
                          "    {\"name\": \"x.txt\", \"size\": 3000, \"kind\": \"deflated\", "
                          "\"expiry\": null}\n"
                          "  ],\n"
                          "  \"total\": {\"entries\": 2, \"size\": 3006}\n"
                          "}\n";

// What the quiet modes put on standard error as a whole. A plain decode sends the part before the
// program's name to standard output instead. It has to be defined above kQuietCases, which copies
// it during static initialization, and that runs in order of definition.
const std::string kWrongPassword =
    "Decoding error code : -15\n" + std::string(kCantDecodeFileText) +
    "\ntesmera-readerc: docs.emdf: wrong user name or password (the first header does not "
    "check)\n";

// Each test gets a directory of its own with the same four files, and the reader runs inside it,
// so its messages carry bare names such as docs.emdf.
class ScriptOutput : public ::testing::Test {
protected:
    ScriptOutput() {
        writeFile(directory_.file("docs.emdf"), buildDocument(docs()));
        writeFile(directory_.file("pw.txt"), "secret\n");
        // Two ways of being no document: 5 bytes are too few for a preamble, while 64 are enough
        // to get as far as the check of the magic, which they fail.
        writeFile(directory_.file("junk.emdf"), "junk\n");
        writeFile(directory_.file("nomagic.emdf"), std::string(64, 'x'));
    }

    // One stored and one deflated entry, so that the tests see both kinds. The tests open the
    // built document as alice with the password secret.
    static DocumentRecipe docs() {
        DocumentRecipe recipe;
        recipe.entries = {{"README.md", "hello\n"}, {"x.txt", std::string(3000, 'x'), true}};
        return recipe;
    }

    // arguments is taken by value because the binary's path is put in front of it. With no input
    // given, standard input is at its end from the start, so a prompt fails and does not wait.
    Outcome run(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), TESMERA_READER_BINARY);
        RunOptions options;
        options.input = input;
        options.workingDirectory = directory_.path();
        return runProgram(arguments, options);
    }

    // For the test's own file access and for commands started without run(), since neither works
    // from the fixture's directory.
    std::string path(const std::string& name) const { return directory_.file(name); }

    TemporaryDirectory directory_;
};

// printf 'alice\n' | tesmera-readerc -listformat=json -passwordfile=pw.txt docs.emdf
TEST_F(ScriptOutput, JsonListingParsesWhenTheUserNameIsAskedFor) {
    // The user name comes from standard input and the password from a file. The prompt must go to
    // standard error, or the listing would no longer be valid JSON.
    const Outcome good = run({"-listformat=json", "-passwordfile=pw.txt", "docs.emdf"}, "alice\n");
    EXPECT_EQ(good.exitStatus, 0);
    EXPECT_EQ(good.out, kJson);
    EXPECT_EQ(good.err, "Username: ");

    // python3 -m json.tool reads the listing as one JSON document.
    writeFile(path("list.json"), good.out);
    // The shell tells two failures apart: status 77 when python3 is not installed, which skips the
    // test, and 1 when python3 is there but rejects the listing.
    const Outcome parsed = runProgram({"/bin/sh", "-c",
                                       "python3 -m json.tool " + path("list.json") +
                                           " >/dev/null 2>&1 || { command -v python3 >/dev/null "
                                           "|| exit 77; exit 1; }"});
    if (parsed.exitStatus == 77) {
        GTEST_SKIP() << "no python3";
    }
    EXPECT_EQ(parsed.exitStatus, 0);

    // The prompt is still answered, then the decode fails: standard output stays empty and does
    // not hold half a listing.
    const Outcome wrong = run({"-listformat=json", "-password=wrong", "docs.emdf"}, "alice\n");
    EXPECT_EQ(wrong.exitStatus, 241);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "Username: " + kWrongPassword);
}

struct QuietCase {
    const char* name;
    std::vector<std::string> arguments; // the mode option is put first
    int exitStatus;
    std::string err;
    bool prefixOnly = false; // err is the start of standard error (a system text follows)
};

// googletest finds this by the argument's namespace and prints the row's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const QuietCase& row, std::ostream* out) {
    *out << row.name;
}

// Where a decoding error is reported, the exit status is the low byte of its code: -15 gives 241
// (256 - 15), -2 gives 254 and -1 gives 255. A few reports begin with an empty line, and the
// expected text includes it. The last row relies on run() giving no input, so the prompt meets the
// end of input.
const QuietCase kQuietCases[] = {
    {"WrongPassword", {"-username=alice", "-password=wrong", "docs.emdf"}, 241, kWrongPassword},
    {"MissingDocument",
     {"-username=alice", "-password=secret", "missing.emdf"},
     255,
     "Could not open file [missing.emdf]: No such file or directory\n"},
    {"NoDocument",
     {"-username=alice", "-password=secret", "junk.emdf"},
     254,
     "\nDecoding error code : -2\n" + std::string(kCantOpenFileText) +
         "\ntesmera-readerc: junk.emdf: too short to hold a preamble\n"},
    {"NotADocument",
     {"-username=alice", "-password=secret", "nomagic.emdf"},
     255,
     "\nDecoding error code : -1\n" + std::string(kCantOpenFileText) +
         "\ntesmera-readerc: nomagic.emdf: not an encrypted document (no \"emdf\" magic)\n"},
    {"InvalidParameter",
     {"docs.emdf", "other.emdf"},
     255,
     "Invalid parameter [other.emdf]. Run 'tesmera-reader -help' for help.\n"},
    {"NoFileName",
     {"-username=alice"},
     255,
     "No filename specified! Run 'tesmera-reader -help' for help.\n"},
    {"UserNameAtEndOfInput",
     {"-password=secret", "docs.emdf"},
     1,
     "Username: Could not get username : ",
     true},
};

// Whatever goes wrong, the mode's standard output holds its result or
// nothing: reports and prompts are on standard error, and the exit status
// is the decode's.
class OutputCarriesOnlyTheResult : public ScriptOutput,
                                   public ::testing::WithParamInterface<QuietCase> {};

// One test per row runs the four modes in turn, and the mode is streamed into each check to show
// which one failed.
TEST_P(OutputCarriesOnlyTheResult, InEveryMode) {
    const QuietCase& row = GetParam();
    for (const char* mode : {"-list", "-listformat=json", "-test", "-stdout"}) {
        std::vector<std::string> arguments = row.arguments;
        arguments.insert(arguments.begin(), mode);
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitStatus, row.exitStatus) << mode;
        EXPECT_EQ(outcome.out, "") << mode;
        // substr cuts the actual text to the length of the expected one, so the system's own
        // wording after it does not matter.
        EXPECT_EQ(row.prefixOnly ? outcome.err.substr(0, row.err.size()) : outcome.err, row.err)
            << mode;
    }
    // The four files of the fixture and nothing else: no failed run, in whichever mode, left a
    // file behind. listDirectory sorts, so the names stand in order here.
    EXPECT_EQ(listDirectory(directory_.path()),
              (std::vector<std::string>{"docs.emdf", "junk.emdf", "nomagic.emdf", "pw.txt"}));
}

// The row's name becomes the last part of the test's name, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, OutputCarriesOnlyTheResult, ::testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The modes of the graphical front end and the plain decode keep their
// reports on standard output, byte for byte.
TEST_F(ScriptOutput, TheProtocolsModesKeepTheirReportsOnStandardOutput) {
    const Outcome decode = run({"-username=alice", "-password=wrong", "docs.emdf"});
    EXPECT_EQ(decode.out, "Decoding error code : -15\n" + std::string(kCantDecodeFileText) + "\n");
    const Outcome missing = run({"missing.emdf"});
    // This report ends without a newline, and the same failure is told once more on standard error
    // in the reader's own form.
    EXPECT_EQ(missing.out, "Could not open file [missing.emdf]: No such file or directory");
    EXPECT_EQ(missing.err, "tesmera-readerc: missing.emdf: No such file or directory\n");
    // -list with a query of the front end: the query's answer, where it belongs.
    const Outcome query = run({"-list", "-geterrorstring=-15", "docs.emdf"});
    // -list moves reports to standard error, but the answer to a query is itself the result and
    // stays on standard output.
    EXPECT_EQ(query.out, std::string(kCantDecodeFileText) + "\n");
    EXPECT_EQ(query.err, "");
}

// ---- -skipexisting ----------------------------------------------------

TEST_F(ScriptOutput, SkipExistingResumesAnInterruptedExtraction) {
    ASSERT_EQ(::mkdir(path("out").c_str(), 0700), 0);
    // The content differs from the entry's "hello\n", so a reader that replaced the file would be
    // noticed below.
    writeFile(path("out/README.md"), "mine");
    const Outcome outcome = run(
        {"-skipexisting", "-username=alice", "-passwordfile=pw.txt", "-outdir=out", "docs.emdf"});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "tesmera-readerc: out/README.md: exists, left as it is "
                           "(-skipexisting)\n");
    EXPECT_EQ(readFile(path("out/README.md")), "mine");
    // The entry that was not there yet is still written, in the same run that skipped the other.
    EXPECT_EQ(readFile(path("out/x.txt")), std::string(3000, 'x'));

    // Everything there: nothing written, and -quiet says nothing.
    const Outcome again = run({"-skipexisting", "-quiet", "-atomic", "-username=alice",
                               "-passwordfile=pw.txt", "-outdir=out", "docs.emdf"});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_EQ(again.err, "");
    // Just the two files: with -atomic too, a run that skips everything leaves no temporary file
    // in the folder.
    EXPECT_EQ(listDirectory(path("out")), (std::vector<std::string>{"README.md", "x.txt"}));
}

TEST_F(ScriptOutput, SkipExistingStillVerifiesTheSkippedEntries) {
    DocumentRecipe recipe = docs();
    // The last value is the expiry in seconds since 1970: 1000000000 is 2001-09-09T01:46:40Z, long
    // past, so this entry fails whenever the test runs.
    recipe.entries.push_back({"late.txt", "gone", false, 1000000000});
    writeFile(path("late.emdf"), buildDocument(recipe));
    // There is no -outdir in these runs, so the entries would land in the working directory, and
    // the files to be skipped go there.
    writeFile(path("README.md"), "mine");
    writeFile(path("x.txt"), "mine too");
    const Outcome outcome =
        run({"-skipexisting", "-username=alice", "-password=secret", "late.emdf"});
    EXPECT_EQ(outcome.exitStatus, 246);
    // The first 26 characters are the line with the code, newline included. Status 246 is 256 -
    // 10.
    EXPECT_EQ(outcome.out.substr(0, 26), "Decoding error code : -10\n");
    EXPECT_EQ(outcome.err, "tesmera-readerc: README.md: exists, left as it is (-skipexisting)\n"
                           "tesmera-readerc: x.txt: exists, left as it is (-skipexisting)\n"
                           "tesmera-readerc: entry 2 \"late.txt\": expired at "
                           "2001-09-09T01:46:40Z\n");
    EXPECT_EQ(readFile(path("x.txt")), "mine too");

    // A skipped entry that fails its check fails the run as well.
    std::string damaged = buildDocument(docs());
    // Flips the lowest bit of one byte, which leaves the document's length as it was.
    damaged[100] = static_cast<char>(damaged[100] ^ 1);
    writeFile(path("damaged.emdf"), damaged);
    const Outcome bad =
        run({"-skipexisting", "-username=alice", "-password=secret", "damaged.emdf"});
    // Which check notices the damage depends on where byte 100 falls, so the test asks for failure
    // and not for one status.
    EXPECT_NE(bad.exitStatus, 0);
    EXPECT_EQ(readFile(path("README.md")), "mine");
}

TEST_F(ScriptOutput, SkipExistingAndNoOverwriteAreOneOrTheOther) {
    // The credentials and the document are good, so the pair of options is the one thing left to
    // refuse.
    const Outcome outcome =
        run({"-skipexisting", "-nooverwrite", "-username=alice", "-password=secret", "docs.emdf"});
    EXPECT_EQ(outcome.exitStatus, 255);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "tesmera-readerc: give either -nooverwrite (an existing file fails "
                           "its entry) or -skipexisting (it is left alone), not both\n");
}

// ---- A document from a pipe --------------------------------------------

TEST_F(ScriptOutput, DocumentFromAPipeIsReadFrontToBack) {
    // runForked hands its input over through a pipe, so /dev/stdin cannot seek here and the reader
    // has to manage in one pass. The password comes from a file or an option because standard
    // input is taken.
    const std::string bytes = buildDocument(docs());
    // cat docs.emdf | tesmera-readerc -test /dev/stdin
    const Outcome test =
        run({"-test", "-username=alice", "-passwordfile=pw.txt", "/dev/stdin"}, bytes);
    EXPECT_EQ(test.exitStatus, 0);
    EXPECT_EQ(test.out, "OK: 2 entries, 3006 bytes verified\n");
    EXPECT_EQ(test.err, "");

    const Outcome list =
        run({"-listformat=json", "-username=alice", "-passwordfile=pw.txt", "/dev/stdin"}, bytes);
    // The same text as for a regular file: the listing does not show where the document came from.
    EXPECT_EQ(list.out, kJson);

    const Outcome data = run(
        {"-stdout", "-entry=x.txt", "-username=alice", "-password=secret", "/dev/stdin"}, bytes);
    EXPECT_EQ(data.exitStatus, 0);
    // -entry limits the output to one entry, so its 3000 bytes come with nothing before or after
    // them.
    EXPECT_EQ(data.out, std::string(3000, 'x'));

    ASSERT_EQ(::mkdir(path("out").c_str(), 0700), 0);
    const Outcome files =
        run({"-outdir=out", "-username=alice", "-password=secret", "/dev/stdin"}, bytes);
    EXPECT_EQ(files.exitStatus, 0);
    EXPECT_EQ(readFile(path("out/README.md")), "hello\n");

    // <(cat docs.emdf): a pipe named by the shell.
    const Outcome named = runProgram({"/bin/bash", "-c",
                                      std::string(TESMERA_READER_BINARY) +
                                          " -list -username=alice -password=secret <(cat " +
                                          path("docs.emdf") + ")"});
    EXPECT_EQ(named.exitStatus, 0);
    // The last 34 characters are the whole total line with its padding and newline. bash is needed
    // because <( ) is not part of plain sh.
    EXPECT_EQ(named.out.substr(named.out.size() - 34), "        3006  total     2 entries\n");
}

TEST_F(ScriptOutput, PipeFailuresAreTheDocumentsOwn) {
    const std::string bytes = buildDocument(docs());
    const Outcome wrong = run({"-test", "-username=alice", "-password=wrong", "/dev/stdin"}, bytes);
    EXPECT_EQ(wrong.exitStatus, 241);
    EXPECT_EQ(wrong.err, "Decoding error code : -15\n" + std::string(kCantDecodeFileText) +
                             "\ntesmera-readerc: /dev/stdin: wrong user name or password (the "
                             "first header does not check)\n");
    // No input is given, so the pipe ends after 0 bytes, which is reported like a file that is too
    // short.
    const Outcome empty = run({"-test", "-username=alice", "-password=secret", "/dev/stdin"});
    EXPECT_EQ(empty.exitStatus, 254);
    EXPECT_EQ(empty.err, "\nDecoding error code : -2\n" + std::string(kCantOpenFileText) +
                             "\ntesmera-readerc: /dev/stdin: too short to hold a preamble\n");
    // The document loses its last 100 bytes, as when the sender stops early. Status 242 is 256 -
    // 14.
    const Outcome cut = run({"-test", "-username=alice", "-password=secret", "/dev/stdin"},
                            bytes.substr(0, bytes.size() - 100));
    EXPECT_EQ(cut.exitStatus, 242);
    // One letter of the magic is changed and no credentials are given. Standard error begins with
    // the report, which shows that no prompt came first.
    const Outcome magic = run({"-test", "/dev/stdin"}, "emdg" + bytes.substr(4));
    EXPECT_EQ(magic.exitStatus, 255);
    EXPECT_EQ(magic.err.substr(0, 26), "\nDecoding error code : -1\n");
}

// Standard input that carries the document cannot also give a credential:
// the line would be cut out of the document and the decode blame the password.
TEST_F(ScriptOutput, PipedDocumentIsNoCredentialLine) {
    DocumentRecipe recipe = docs();
    // 256 KiB is more than a Linux pipe holds by default (64 KiB), so the reader gives up while
    // the input is still being written. feedInput stands this because it ignores SIGPIPE and stops
    // at the failed write.
    recipe.entries.push_back({"large.bin", std::string(256 * 1024, 'b')});
    const std::string bytes = buildDocument(recipe);
    const struct {
        std::vector<std::string> credentials;
        const char* what;
    } rows[] = {
        {{"-password=secret"}, "user name"},
        {{"-username=alice", "-passwordfromstdin"}, "password"},
    };
    // Each row leaves out one credential, or asks for it from standard input, and the message must
    // name that one.
    for (const auto& row : rows) {
        std::vector<std::string> arguments = {"-test"};
        arguments.insert(arguments.end(), row.credentials.begin(), row.credentials.end());
        arguments.push_back("/dev/stdin");
        const Outcome outcome = run(arguments, bytes);
        EXPECT_EQ(outcome.exitStatus, 1) << row.what;
        EXPECT_EQ(outcome.out, "") << row.what;
        EXPECT_EQ(outcome.err, std::string("tesmera-readerc: standard input holds the document, "
                                           "so the ") +
                                   row.what + " cannot be read from it: give it another way\n")
            << row.what;
    }
}

// The strings at a document's end are out of reach before a pipe's decode:
// it runs with the default messages and decodes all the same.
TEST_F(ScriptOutput, PipedDocumentWithItsOwnStringsUsesTheDefaults) {
    DocumentRecipe recipe = docs();
    recipe.strings = {{"UserNameLabel", "Customer number", false}};
    writeFile(path("worded.emdf"), buildDocument(recipe));
    // The counterpart from a regular file: its end can be read before the prompt, so the
    // document's own label is shown.
    const Outcome regular = run({"-test", "-passwordfile=pw.txt", "worded.emdf"}, "alice\n");
    EXPECT_EQ(regular.exitStatus, 0);
    EXPECT_EQ(regular.err, "Customer number: ");

    RunOptions options;
    // The document arrives on the descriptor that <( ) opens, which leaves standard input free for
    // the user name. Here, unlike with /dev/stdin, the prompt can be answered.
    options.input = "alice\n";
    const Outcome piped =
        runProgram({"/bin/bash", "-c",
                    std::string(TESMERA_READER_BINARY) + " -test -passwordfile=" + path("pw.txt") +
                        " <(cat " + path("worded.emdf") + ")"},
                   options);
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.err, "Username: ");
    EXPECT_EQ(piped.out, "OK: 2 entries, 3006 bytes verified\n");
}

// ---- Paths as a person writes them ----------------------------------

TEST_F(ScriptOutput, PathsAreShownWithOneSlashWhereTheyAreCreatedWithTwo) {
    // mkdir makes one level at a time, so out has to come before out/a.
    ASSERT_EQ(::mkdir(path("out").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(path("out/a").c_str(), 0700), 0);
    const Outcome outcome =
        run({"-verbose", "-username=alice", "-password=secret", "-outdir=out/a/", "docs.emdf"});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "tesmera-readerc: out/a/README.md: written, 6 bytes\n"
                           "tesmera-readerc: out/a/x.txt: written, 3000 bytes\n");
    // The system treats repeated slashes as one, so this names the same file that the message
    // shows as out/a/README.md.
    EXPECT_EQ(readFile(path("out/a//README.md")), "hello\n");

    // Runs into the files of the first run on purpose. The first entry already fails, with status
    // 243 (256 - 13), and its message shows the path with one slash as well.
    const Outcome conflict =
        run({"-nooverwrite", "-username=alice", "-password=secret", "-outdir=out/a/", "docs.emdf"});
    EXPECT_EQ(conflict.exitStatus, 243);
    EXPECT_EQ(conflict.out, "Decoding error code : -13\nCannot write files to disk\n");
    EXPECT_EQ(conflict.err, "tesmera-readerc: entry 0 \"README.md\": will not replace the "
                            "existing out/a/README.md (-nooverwrite)\n");
}

} // namespace
} // namespace reader_test
