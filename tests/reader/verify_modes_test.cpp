// "-list", "-test", "-version" and the progress line, on documents written by
// the codec's encoder.
#include "cli/version.h"
#include "document_builder.h"
#include "expected_messages.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace reader_test {
namespace {

// Serves as an expiry still to come: the good recipe decodes only while the clock is before this
// moment, and the listing test expects this same instant spelled out in its output.
constexpr int32_t kFuture = 2000000000; // 2033-05-18T03:33:20Z
// 2001-09-09T01:46:40Z, an expiry already behind the clock.
constexpr int32_t kPast = 1000000000;

// Shared ground for the mode tests: googletest builds a new fixture object per test, so documents
// and output of one test cannot be seen by the next. The documents lie next to "out", which is why
// the check for stray files has to know both.
class VerifyModes : public ::testing::Test {
protected:
    // "out" has to exist before a run, since the tests pass it as -outdir=out relative to the
    // working directory. directory_ is declared further down but is still constructed before this
    // body runs.
    VerifyModes() { ::mkdir(directory_.file("out").c_str(), 0700); }

    // A name passed here must end in ".emd", or expectNothingWritten takes the document for
    // something the reader wrote. A test that needs several documents at once gives them different
    // names.
    std::string document(const DocumentRecipe& recipe, const std::string& name = "doc.emd") {
        const std::string path = directory_.file(name);
        writeFile(path, buildDocument(recipe));
        return path;
    }

    // The sizes here are repeated in expected outputs: "first entry\n" is 12 bytes, 5000 + 3 gives
    // 5003, together 5015. The first entry is stored and has no expiry, the second is deflated and
    // expires at kFuture. The failure table changes entries[1], so the order matters too.
    static DocumentRecipe goodRecipe() {
        DocumentRecipe recipe;
        recipe.entries = {{"report one.txt", "first entry\n"},
                          {"b.txt", std::string(5000, 'z') + "end", true, kFuture}};
        return recipe;
    }

    // Takes the arguments by value, so putting the binary in front leaves the caller's list as it
    // was. The working directory makes the relative "out" resolve inside the fixture's directory.
    Outcome run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TESMERA_READER_BINARY);
        RunOptions options;
        options.workingDirectory = directory_.path();
        return runProgram(arguments, options);
    }

    // Nothing but the documents and the empty output directory.
    void expectNothingWritten() {
        EXPECT_EQ(listDirectory(directory_.file("out")), std::vector<std::string>{});
        for (const std::string& name : listDirectory(directory_.path())) {
            // The length test must come first: for "out", 3 - 4 would wrap to a huge position and
            // substr would throw.
            const bool isDocument = name.size() > 4 && name.substr(name.size() - 4) == ".emd";
            EXPECT_TRUE(name == "out" || isDocument) << name;
        }
    }

    TemporaryDirectory directory_;
};

TEST_F(VerifyModes, ListShowsEveryEntryAndATotal) {
    const std::string path = document(goodRecipe());
    // A value after the option changes nothing: both spellings must give the same listing.
    for (const char* option : {"-list", "-list=x"}) {
        const Outcome outcome =
            run({option, "-username=alice", "-password=secret", "-outdir=out", path});
        EXPECT_EQ(outcome.exitStatus, 0);
        // Size, storage, expiry and name, with the name last so that its blanks cannot shift a
        // column. An entry without expiry shows "never", and the total is 12 + 5003 = 5015.
        EXPECT_EQ(outcome.out, "          12  stored    never                 report one.txt\n"
                               "        5003  deflated  2033-05-18T03:33:20Z  b.txt\n"
                               "        5015  total     2 entries\n");
    }
    expectNothingWritten();
}

TEST_F(VerifyModes, TestPrintsOneVerdictAndOpensNothing) {
    const std::string path = document(goodRecipe());
    // The options for opening a document are passed on purpose: the verdict must stay the sole
    // output and the status 0 in spite of them.
    const Outcome outcome = run({"-test", "-username=alice", "-password=secret", "-synchronous",
                                 "-openwith=/bin/false", path});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "OK: 2 entries, 5015 bytes verified\n");
    expectNothingWritten();
}

TEST_F(VerifyModes, ListOfAnEmptyDocument) {
    // An empty recipe is a valid document: the listing succeeds and still prints its total line,
    // with zeros.
    const std::string path = document({});
    const Outcome outcome = run({"-list", "-username=alice", "-password=secret", path});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "           0  total     0 entries\n");
}

// A failing -list or -test fails as the decode would, after the failure
// wait, and writes nothing.
struct FailureCase {
    // Becomes part of the test's name, so it must be unique in the table and hold letters and
    // digits alone.
    const char* name;
    const char* mode;
    // The whole option, "-password=" included, as it goes on the command line.
    const char* password;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*damage)(DocumentRecipe&); // applied to the good recipe, or null
    // The low eight bits of the negative error code: -15 gives 256 - 15 = 241, and -10 gives 246.
    int exitStatus;
    std::string report;      // on standard error: the output carries the result alone
    // When set, the checks on the detail line and on the number of lines are skipped.
    bool prefixOnly = false; // report is the start of it
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase; without it a failing row would be printed as raw bytes.
void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

const FailureCase kFailures[] = {
    {.name = "ListWithWrongPassword",
     .mode = "-list",
     .password = "-password=wrong",
     .damage = nullptr,
     .exitStatus = 241,
     .report = "Decoding error code : -15\n" + std::string(kCantDecodeFileText) + "\n"},
    {.name = "TestOfAnExpiredDocument",
     .mode = "-test",
     .password = "-password=secret",
     .damage = [](DocumentRecipe& recipe) { recipe.entries[1].expiry = kPast; },
     .exitStatus = 246,
     .report = "Decoding error code : -10\nCannot open this document because the content of "
               "this document has expired.\n"},
    {.name = "ListOfADamagedDocument",
     .mode = "-list",
     .password = "-password=secret",
     .damage = [](DocumentRecipe& recipe) { recipe.truncateLastBlock = true; },
     .exitStatus = 242,
     .report = "Decoding error code : -14\nUnable to decode this document.  The file appears to "
               "be corrupt.\n"},
    // A hostile entry name fails the test as it fails extraction.
    {.name = "TestWithAHostileEntryName",
     .mode = "-test",
     .password = "-password=secret",
     .damage =
         [](DocumentRecipe& recipe) {
             // Replaces both good entries. Joined to the output path, this name would climb one
             // level up, which is where the test later looks for the file.
             recipe.entries = {{"../escape.txt", "x"}};
         },
     .exitStatus = 243,
     .report = "Decoding error code : -13\n",
     .prefixOnly = true},
};

// VerifyModes already brings in ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base and make the class ambiguous.
class VerifyFailure : public VerifyModes, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VerifyFailure, FailsAsTheDecodeWouldAndWritesNothing) {
    const FailureCase& row = GetParam();
    DocumentRecipe recipe = goodRecipe();
    // A null damage leaves the document intact, so the wrong password is then the sole cause of
    // failure.
    if (row.damage != nullptr) {
        row.damage(recipe);
    }
    const std::string path = document(recipe);
    const Outcome outcome = run({row.mode, "-username=alice", row.password, path});
    EXPECT_EQ(outcome.exitStatus, row.exitStatus);
    // A script that reads standard output must not get part of a listing from a failed run.
    EXPECT_EQ(outcome.out, "");
    // The report, then the detail line that names the cause.
    EXPECT_EQ(outcome.err.substr(0, row.report.size()), row.report);
    if (!row.prefixOnly) {
        // 17 is the length of "tesmera-readerc: ". The line count then allows exactly one line
        // more than the report: a report of two lines must give three.
        EXPECT_EQ(outcome.err.substr(row.report.size(), 17), "tesmera-readerc: ") << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'),
                  std::count(row.report.begin(), row.report.end(), '\n') + 1)
            << outcome.err;
    }
    // A lower bound alone, so a slow machine cannot fail the test.
    EXPECT_GE(outcome.seconds, 3.0);
    EXPECT_FALSE(fileExists(directory_.file("../escape.txt")));
    expectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Table, VerifyFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerifyModes, VersionNamesTheBuild) {
    // The second list puts the option between a file name and -help: it must win over both, and
    // doc.emd is never created here, so it cannot have been read.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-version"}, {"doc.emd", "-version=1", "-help"}}) {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitStatus, 0);
        // 16 characters before the version and 18 after it, line feed included, leave 5 for the
        // version in these 39. A version string of another length needs this number changed.
        EXPECT_EQ(outcome.out.substr(0, 39),
                  "tesmera-readerc " + std::string(cli::kVersion) + " (Tesmera Reader)\n");
        // Compares with the zlib linked into this test, so the test and the reader must use the
        // same zlib version.
        EXPECT_NE(outcome.out.find("\nzlib: " + std::string(zlibVersion())), std::string::npos);
        // Which name appears depends on the processor, so one of four is enough; the line feeds on
        // both sides make it match a whole line.
        const bool namesAes = outcome.out.find("\nAES: vaes\n") != std::string::npos ||
                              outcome.out.find("\nAES: aes-ni\n") != std::string::npos ||
                              outcome.out.find("\nAES: arm-ce\n") != std::string::npos ||
                              outcome.out.find("\nAES: table\n") != std::string::npos;
        EXPECT_TRUE(namesAes) << outcome.out;
        for (const std::string label : {"\ninflate: ", "\nAdler-32: ", "\nAES: ", "\nSHA-1: ",
                                        "\nSHA-256: ", "\nSHA-512: ", "\nKeccak: "}) {
            const size_t at = outcome.out.find(label);
            EXPECT_NE(at, std::string::npos) << label;
            // If the label was missing, at + 1 wraps to 0 and this search finds nothing either, so
            // just the check above reports it.
            EXPECT_EQ(outcome.out.find(label, at + 1), std::string::npos) << label << " twice";
        }
    }
    // Only its own spelling: "-versions" is a file name.
    const Outcome other = run({"-versions"});
    // The message goes to standard output and has no line feed at its end.
    EXPECT_EQ(other.out, "Could not open file [-versions]: No such file or directory");
}

// The progress line: a document above 8 MiB on a terminal.
class Progress : public VerifyModes {
protected:
    // Built once for the whole fixture, on first use, in a directory of its own.
    static const std::string& bigDocument() {
        // Declared before path, whose initializer writes into it. Being static, it outlives the
        // single tests that share the document.
        static TemporaryDirectory directory;
        static const std::string path = [] {
            DocumentRecipe recipe;
            // 9 MiB is 9437184 bytes, above the 8 MiB threshold. The entry is stored; deflated, a
            // run of one letter would shrink the document far below it.
            recipe.entries = {{"big.bin", std::string(9u << 20, 'q')}};
            const std::string file = directory.file("big.emd");
            writeFile(file, buildDocument(recipe));
            return file;
        }();
        return path;
    }

    // Standard output is captured apart from the terminal, so the verdict arrives in the outcome
    // and the progress line in terminal. The terminal's text is taken after finish, when the child
    // has ended.
    Outcome runOnTerminal(const std::string& path, std::string& terminal) {
        const std::string binary = TESMERA_READER_BINARY;
        TerminalChild child([&] {
            const char* argv[] = {binary.c_str(),     "-test",      "-username=alice",
                                  "-password=secret", path.c_str(), nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            // Reached only if execv failed, since it does not return on success.
            return 127;
        });
        const Outcome outcome = child.finish();
        terminal = child.terminalOutput();
        return outcome;
    }
};

TEST_F(Progress, ShownOnATerminalAndErasedAtTheEnd) {
    std::string terminal;
    const Outcome outcome = runOnTerminal(bigDocument(), terminal);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "OK: 1 entry, 9437184 bytes verified\n");
    EXPECT_NE(terminal.find(" MiB  100%  "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("of 9.0 MiB"), std::string::npos) << terminal;
    // The last thing on the terminal is the erased line: blanks between two returns.
    ASSERT_GE(terminal.size(), 2u);
    EXPECT_EQ(terminal.back(), '\r');
    // The search for the earlier return starts before the final one. For "ab\r   \r", 7 characters
    // long, it finds index 2, and the first non-blank from index 3 on is index 6, the last
    // character. Leftover text between the returns would give a smaller index.
    EXPECT_EQ(terminal.find_first_not_of(' ', terminal.rfind('\r', terminal.size() - 2) + 1),
              terminal.size() - 1);
}

TEST_F(Progress, NotShownForASmallDocument) {
    std::string terminal;
    // A few kilobytes stay below the threshold, so not even an erasing return may reach the
    // terminal.
    const Outcome outcome = runOnTerminal(document(goodRecipe()), terminal);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(terminal, "");
}

TEST_F(Progress, NeverOnAPipe) {
    // The same big document as on the terminal, so the pipe is what keeps the progress line away.
    const Outcome outcome = run({"-test", "-username=alice", "-password=secret", bigDocument()});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "OK: 1 entry, 9437184 bytes verified\n");
}

// A deflated entry whose compressed data ends before its stream does (the
// Adler-32 trailer missing, or the stream cut short) still decodes in a
// document without tags, but it is said: a warning names it in every mode,
// -test's verdict counts it and -listformat=json marks it. Standard output of
// the decode itself stays as it was, and an intact document or one with tags
// (the tag vouches for the content) gets no warning.
std::string shortStreamWarning(int index, const std::string& name) {
    // The index counts from 0: the second entry of the document is named as entry 1.
    return "tesmera-readerc: entry " + std::to_string(index) + " \"" + name +
           "\": warning: its compressed data ended before its deflate stream did, so its "
           "content is unverified\n";
}

TEST_F(VerifyModes, DeflateStreamThatEndsEarlyIsSaid) {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        // The changing number (0, 919, 838, ...) does not repeat within the 400 lines, which keeps
        // the compressed stream long enough to lose 40 bytes and still decode in part.
        text += "line " + std::to_string(i * 7919 % 1000) + " of a text that deflates\n";
    }
    DocumentRecipe recipe;
    // The warning depends on this: with tags on, the same short stream is accepted quietly, as the
    // last part of the test checks.
    recipe.tags = false;
    // The last number is how many bytes the compressed data loses at its end: 4 is just the
    // Adler-32 trailer, 40 also takes 36 bytes of the deflate data. The 0 before it means no
    // expiry.
    recipe.entries = {{"whole.txt", text, true},
                      {"trailer.txt", text, true, 0, 4},
                      {"cut.txt", text, true, 0, 40},
                      {"stored.txt", "plain\n"}};
    const std::string damaged = document(recipe, "damaged.emd");
    const std::string warnings =
        shortStreamWarning(1, "trailer.txt") + shortStreamWarning(2, "cut.txt");

    const Outcome extracted = run({"-username=alice", "-password=secret", "-outdir=out", damaged});
    EXPECT_EQ(extracted.exitStatus, 0);
    EXPECT_EQ(extracted.out, "");
    EXPECT_EQ(extracted.err, warnings);
    EXPECT_EQ(readFile(directory_.file("out/trailer.txt")), text) << "only the trailer was missing";
    // The cut file is kept with what could be decoded, and the run still ends with status 0.
    EXPECT_LT(readFile(directory_.file("out/cut.txt")).size(), text.size());

    const Outcome tested = run({"-username=alice", "-password=secret", "-test", damaged});
    EXPECT_EQ(tested.exitStatus, 0);
    EXPECT_EQ(tested.err, warnings);
    // The byte total is left out of the check because the decoded length of cut.txt depends on
    // where its stream broke off.
    EXPECT_EQ(tested.out.rfind("OK: 4 entries, ", 0), 0u) << tested.out;
    EXPECT_NE(tested.out.find(" bytes verified; 2 entries unverified: their compressed data "
                              "ended before their deflate streams did\n"),
              std::string::npos)
        << tested.out;

    const Outcome listed =
        run({"-username=alice", "-password=secret", "-listformat=json", damaged});
    EXPECT_EQ(listed.exitStatus, 0);
    EXPECT_EQ(listed.err, warnings);
    for (const char* name : {"trailer.txt", "cut.txt"}) {
        const size_t at = listed.out.find(std::string("\"name\": \"") + name);
        ASSERT_NE(at, std::string::npos) << name;
        // The search stays between the name and the next closing brace, so a mark on a
        // neighbouring entry cannot satisfy it. It relies on the mark following the name.
        const size_t end = listed.out.find('}', at);
        EXPECT_NE(listed.out.substr(at, end - at).find("\"streamComplete\": false"),
                  std::string::npos)
            << listed.out;
    }
    // Counts the key over the whole listing: two in all means that whole.txt and stored.txt carry
    // no mark, not even a true one.
    size_t marks = 0;
    for (size_t at = listed.out.find("streamComplete"); at != std::string::npos;
         at = listed.out.find("streamComplete", at + 1)) {
        ++marks;
    }
    EXPECT_EQ(marks, 2u) << "only the two streams that ended early";

    // The counterpart without damage: removing 0 bytes must bring no warning, even without tags.
    // It has to be built before tags are switched on in the shared recipe.
    recipe.entries = {{"whole.txt", text, true}, {"trailer.txt", text, true, 0, 0}};
    const std::string intact = document(recipe, "intact.emd");
    recipe.tags = true;
    recipe.entries = {{"trailer.txt", text, true, 0, 4}};
    const std::string tagged = document(recipe, "tagged.emd");
    for (const std::string& path : {intact, tagged}) {
        SCOPED_TRACE(path);
        const Outcome quiet = run({"-username=alice", "-password=secret", "-test", path});
        EXPECT_EQ(quiet.exitStatus, 0);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.out.find("unverified"), std::string::npos);
    }
}

} // namespace
} // namespace reader_test
