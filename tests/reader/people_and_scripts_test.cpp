// The reader binary as people and scripts use it: detail lines on standard
// error, the output folder looked at up front, selective and safe extraction,
// listing for scripts, and the hints that point at the rest.
#include "document_builder.h"
#include "expected_messages.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace reader_test {
namespace {

constexpr int32_t kPast = 1000000000; // 2001-09-09T01:46:40Z
// The JSON listing test expects this as 2033-05-18T03:33:20Z. It still fits an int32_t, whose
// limit is 2147483647.
constexpr int32_t kFuture = 2000000000;

// Replaces every "{dir}" with the fixture's folder.
std::string expand(std::string text, const std::string& dir) {
    const std::string key = "{dir}";
    // The search resumes behind the inserted folder, so a folder path that itself held "{dir}"
    // could not make the loop run for ever.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), dir);
        at += dir.size();
    }
    return text;
}

class PeopleAndScripts : public ::testing::Test {
protected:
    // Builds the recipe and stores it under the given name. A second call with the same name
    // replaces the first document, so tests that need two of them pass a name.
    std::string document(const DocumentRecipe& recipe, const std::string& name = "doc.emd") {
        const std::string path = directory_.file(name);
        writeFile(path, buildDocument(recipe));
        return path;
    }

    // One stored entry of 48 MiB, long enough to be caught in the middle of,
    // and an empty output folder "out".
    std::string hugeDocument() {
        DocumentRecipe recipe;
        recipe.entries = {{"huge.bin", std::string(48u << 20, 'h')}};
        ::mkdir(directory_.file("out").c_str(), 0700);
        return document(recipe, "huge.emd");
    }

    static DocumentRecipe twoEntries() {
        DocumentRecipe recipe;
        // The third field asks for deflate, a fourth would be the expiry time. The sizes, 6 and
        // 3000 bytes, are repeated in the expected lines of several tests.
        recipe.entries = {{"a.txt", "alpha\n"}, {"b.txt", std::string(3000, 'b'), true}};
        return recipe;
    }

    // Takes the arguments by value because it rewrites them. "{dir}" is expanded before the
    // binary's path goes in front, so that path is passed on untouched. With the default empty
    // input the reader meets end of file at its first read from standard input.
    Outcome run(std::vector<std::string> arguments, const std::string& input = "") {
        for (std::string& argument : arguments) {
            argument = expand(argument, directory_.path());
        }
        arguments.insert(arguments.begin(), TESMERA_READER_BINARY);
        RunOptions options;
        options.input = input;
        options.workingDirectory = directory_.path();
        return runProgram(arguments, options);
    }

    // The report as the reader prints it for a negative decode code: decodeReport(-10, "x") gives
    // "Decoding error code : -10\nx\n".
    std::string decodeReport(int code, const std::string& message) {
        return "Decoding error code : " + std::to_string(code) + "\n" + message + "\n";
    }

    TemporaryDirectory directory_;
};

// ---- Detail lines -----------------------------------------------------

enum class Damage { none, flipContent, truncate, cutInFirstHeader, directoryAsDocument };

// One row of the table below. Rows are filled by position, so a new field has to go at the end or
// into every row.
struct DetailCase {
    const char* name;
    std::vector<EntryRecipe> entries;
    Damage damage;
    std::vector<std::string> options; // before the document
    int exitStatus;
    std::string err; // the whole of standard error, {dir} expanded
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter. Without it a
// failing row would be shown as a dump of the struct's bytes.
void PrintTo(const DetailCase& row, std::ostream* out) {
    *out << row.name;
}

// Stored without deflate, so the entry takes at least 4096 bytes in the document and byte 2000,
// which flipContent changes, falls inside it. It must stay above kDetailCases, whose
// initialisation copies it.
const std::string kBig(4096, 'a');

// Text that deflates to a few thousand bytes: words drawn by a small LCG.
std::string wordyText() {
    // Repeated text would deflate to far fewer than the 2000 bytes flipContent needs, hence the
    // varied words.
    static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon",
                                         "zeta",  "eta",  "theta", "iota",  "kappa"};
    std::string text;
    uint32_t state = 7;
    while (text.size() < 20000) {
        // Unsigned arithmetic wraps, and the fixed seed gives the same text on each run. From
        // state 7 the first step yields 3429651764; its upper half is 52332, so the word is number
        // 2, "gamma", and bit 8 is set, so a space follows.
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % 10];
        text += (state & 0x100) != 0 ? ' ' : '\n';
    }
    return text;
}

const DetailCase kDetailCases[] = {
    {"TagMismatchNamesTheEntry",
     {{"big.bin", kBig}, {"next.txt", "n"}},
     Damage::flipContent,
     {},
     252,
     "tesmera-readerc: entry 0 \"big.bin\": integrity tag mismatch\n"},
    {"DamagedDeflateDataIsAnInflateError",
     {{"words.txt", wordyText(), true}},
     Damage::flipContent,
     {},
     252,
     "tesmera-readerc: entry 0 \"words.txt\": inflate error (damaged deflate data)\n"},
    {"ExpiredNamesTheTimeAndEscapesTheName",
     {{"ok.txt", "fine"}, {"old\x1b]0;x\x07", "gone", false, kPast}},
     Damage::none,
     {},
     246,
     "tesmera-readerc: ok.txt: written, 4 bytes\n"
     "tesmera-readerc: entry 1 \"old\\x1b]0;x\\a\": expired at 2001-09-09T01:46:40Z\n"},
    {"RefusedName",
     {{"../escape.txt", "x"}},
     Damage::none,
     {},
     243,
     "tesmera-readerc: entry 0 \"../escape.txt\": refused name (empty, \".\", \"..\" or holding "
     "\"/\")\n"},
    // Also with -atomic, whose rename must not replace the document either
    // (the plain run that follows reads the same document again).
    {"EntryNamedLikeTheDocument",
     {{"doc.emd", "not the document"}},
     Damage::none,
     {"-atomic"},
     243,
     "tesmera-readerc: entry 0 \"doc.emd\": doc.emd is the document being read\n"},
    {"TruncatedDocument",
     {{"a.txt", "alpha"}, {"big.bin", kBig}},
     Damage::truncate,
     {},
     242,
     "tesmera-readerc: a.txt: written, 5 bytes\n"
     "tesmera-readerc: entry 1 \"big.bin\": the document ends inside this entry\n"},
    {"WrongPassword",
     {{"a.txt", "alpha"}},
     Damage::none,
     {"-password=nope"},
     241,
     "tesmera-readerc: {dir}/doc.emd: wrong user name or password (the first header does not "
     "check)\n"},
    {"MissingOutputFolderNamedUpFrontAndAgain",
     {{"a.txt", "alpha"}},
     Damage::none,
     {"-outdir=missing"},
     243,
     "tesmera-readerc: missing: output folder: No such file or directory (-mkdir creates it)\n"
     "tesmera-readerc: entry 0 \"a.txt\": cannot create missing/a.txt: No such file or "
     "directory\n"},
    {"DocumentThatIsAFolder",
     {},
     Damage::directoryAsDocument,
     {},
     254,
     "tesmera-readerc: {dir}/doc.emd: document is not a regular file\n"},
    {"ListFailsWithTheSameDetail",
     {{"ok.txt", "fine"}, {"old.txt", "gone", false, kPast}},
     Damage::none,
     {"-list"},
     246,
     // The report too: with -list standard output carries the listing alone.
     "Decoding error code : -10\nCannot open this document because the content of this "
     "document has expired.\n"
     "tesmera-readerc: entry 1 \"old.txt\": expired at 2001-09-09T01:46:40Z\n"},
    // What a wrong key also looks like when it makes the first header claim
    // more bytes than the file holds.
    {"CutInsideTheFirstHeader",
     {{"a.txt", "alpha"}},
     Damage::cutInFirstHeader,
     {},
     242,
     "tesmera-readerc: entry 0: the document ends early, or the user name or password is "
     "wrong\n"},
};

// The lines of text that keep does not refuse.
std::string keptLines(const std::string& text, bool (*keep)(const std::string& line)) {
    std::string kept;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start + 1);
        if (keep(line)) {
            kept += line;
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return kept;
}

std::string withoutWrittenLines(const std::string& text) {
    return keptLines(text, [](const std::string& line) {
        return line.find(": written, ") == std::string::npos;
    });
}

// What -quiet leaves: the reports, and the output folder named up front.
std::string withoutDetailLines(const std::string& text) {
    return keptLines(text, [](const std::string& line) {
        return line.rfind("tesmera-readerc: ", 0) != 0 ||
               line.find("(-mkdir creates it)") != std::string::npos;
    });
}

// Runs the fixture's reader against one table row at a time; the row decides how the document is
// damaged before the reader sees it.
class DetailLines : public PeopleAndScripts, public ::testing::WithParamInterface<DetailCase> {
protected:
    // Makes the row's document at doc.emd. Truncation is left to the builder, while the cut and
    // the flipped bit are applied to the finished bytes, so nothing is recomputed to match them.
    std::string damagedDocument(const DetailCase& row) {
        const std::string path = directory_.file("doc.emd");
        // A folder takes the document's place, so the row's entries are not used and nothing is
        // built.
        if (row.damage == Damage::directoryAsDocument) {
            ::mkdir(path.c_str(), 0700);
            return path;
        }
        DocumentRecipe recipe;
        recipe.entries = row.entries;
        recipe.truncateLastBlock = row.damage == Damage::truncate;
        std::string bytes = buildDocument(recipe);
        if (row.damage == Damage::cutInFirstHeader) {
            // That leaves 70 bytes, so the first header cannot be read whole.
            bytes.resize(30 + 32 + 8); // preamble, salt and half a block
        }
        if (row.damage == Damage::flipContent) {
            // One flipped bit is enough. The document must be longer than 2000 bytes, which holds
            // for kBig and for the deflated words; a row with a smaller first entry would hit
            // something else or run past the end.
            bytes[2000] = static_cast<char>(bytes[2000] ^ 0x01); // inside the first entry
        }
        writeFile(path, bytes);
        return path;
    }
};

TEST_P(DetailLines, FollowTheReportOnStandardErrorWithVerbose) {
    const DetailCase& row = GetParam();
    const std::string path = damagedDocument(row);
    std::vector<std::string> arguments = {"-username=alice", "-password=secret"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    arguments.push_back(path);

    std::vector<std::string> verbose = arguments;
    verbose.insert(verbose.begin(), "-verbose");
    const Outcome detailed = run(verbose);
    EXPECT_EQ(detailed.exitStatus, row.exitStatus);
    EXPECT_EQ(detailed.err, expand(row.err, directory_.path()));

    // Without -verbose, on a pipe: the same output and the same detail, only
    // the files written are not named.
    const Outcome plain = run(arguments);
    EXPECT_EQ(plain.exitStatus, row.exitStatus);
    EXPECT_EQ(plain.out, detailed.out);
    EXPECT_EQ(plain.err, withoutWrittenLines(expand(row.err, directory_.path())));

    // -quiet drops the detail line; the output folder named up front stays.
    std::vector<std::string> quiet = arguments;
    quiet.insert(quiet.begin(), "-quiet");
    const Outcome quieted = run(quiet);
    EXPECT_EQ(quieted.exitStatus, row.exitStatus);
    EXPECT_EQ(quieted.out, detailed.out);
    EXPECT_EQ(quieted.err, withoutDetailLines(expand(row.err, directory_.path())));
}

// The row names become part of the test names, so they must be unique and hold letters and digits
// alone.
INSTANTIATE_TEST_SUITE_P(Table, DetailLines, ::testing::ValuesIn(kDetailCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeopleAndScripts, GuiQueriesNeverGetADetailLine) {
    const std::string path = directory_.file("not-a-document");
    writeFile(path, std::string(64, 'x'));
    // Both queries are given a file that is not a document together with -verbose, the setting
    // under which a detail line would be most likely to appear.
    for (const char* query : {"-internalguicall", "-geterrorstring=-15"}) {
        const Outcome outcome = run({"-verbose", query, path});
        EXPECT_EQ(outcome.err, "") << query;
    }
    // A plain decode of the same file does print a line, which shows that the silence above comes
    // from the query and not from the file.
    const Outcome decode = run({"-verbose", path});
    EXPECT_EQ(decode.err,
              "tesmera-readerc: " + path + ": not an encrypted document (no \"emdf\" magic)\n");
}

TEST_F(PeopleAndScripts, VerboseNamesEachFileWritten) {
    const std::string path = document(twoEntries());
    ASSERT_EQ(::mkdir(directory_.file("out").c_str(), 0700), 0);
    const Outcome outcome =
        run({"-verbose", "-username=alice", "-password=secret", "-outdir=out", path});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "");
    // The names appear with the folder as it was given on the command line, and the sizes are
    // those of the content after inflating.
    EXPECT_EQ(outcome.err, "tesmera-readerc: out/a.txt: written, 6 bytes\n"
                           "tesmera-readerc: out/b.txt: written, 3000 bytes\n");
}

// With -test the report and its detail go to standard error (here the
// terminal), and standard output stays empty.
TEST_F(PeopleAndScripts, TerminalShowsTheReportAndTheDetailOfATest) {
    DocumentRecipe recipe;
    recipe.entries = {{"old.txt", "gone", false, kPast}};
    const std::string path = document(recipe);
    TerminalChild child([&] {
        return execProgram(
            {TESMERA_READER_BINARY, "-username=alice", "-password=secret", "-test", path});
    });
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.exitStatus, 246);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(child.terminalOutput().find(
                  "Decoding error code : -10\r\nCannot open this document because the content "
                  "of this document has expired.\r\n"
                  "tesmera-readerc: entry 0 \"old.txt\": expired at 2001-09-09T01:46:40Z\r\n"),
              std::string::npos)
        << child.terminalOutput();
}

// ---- The output folder ------------------------------------------------

TEST_F(PeopleAndScripts, OutputFolderIsLookedAtBeforeAnyPrompt) {
    const std::string path = document(twoEntries());
    // A regular file in the folder's place gives "Not a directory", both when named itself and
    // when used as a parent.
    writeFile(directory_.file("plain"), "x");
    struct Row {
        const char* outDir;
        std::string err;
    };
    const Row rows[] = {
        {"missing", "tesmera-readerc: missing: output folder: No such file or directory "
                    "(-mkdir creates it)\n"},
        {"plain", "tesmera-readerc: plain: output folder: Not a directory\n"},
        {"plain/sub", "tesmera-readerc: plain/sub: output folder: Not a directory\n"},
    };
    for (const Row& row : rows) {
        // No input: the run ends at the user-name prompt, after the line.
        const Outcome outcome = run({std::string("-outdir=") + row.outDir, path});
        EXPECT_EQ(outcome.exitStatus, 1) << row.outDir;
        // These 35 characters are the prompt and the fixed start of the failure message; whatever
        // follows is left unchecked. Seeing the prompt shows that a bad folder is reported but
        // does not stop the run.
        EXPECT_EQ(outcome.out.substr(0, 35), "Username: Could not get username : ");
        EXPECT_EQ(outcome.err, row.err);
    }
}

TEST_F(PeopleAndScripts, UnwritableOutputFolderIsNamedUpFront) {
    // Permission bits do not hold root back, so the folder below would count as writable.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder";
    }
    const std::string path = document(twoEntries());
    // Mode 0500 allows listing and entering the folder but not creating files in it.
    ASSERT_EQ(::mkdir(directory_.file("locked").c_str(), 0500), 0);
    const Outcome outcome = run({"-outdir=locked", path});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, "tesmera-readerc: locked: output folder: Permission denied\n");
}

TEST_F(PeopleAndScripts, MkdirCreatesTheFolderWithItsParents) {
    const std::string path = document(twoEntries());
    // The first round creates three levels. The second finds "new/deeper" in place and adds one
    // level, with a doubled and a trailing slash that must not count as empty names.
    for (const char* outDir : {"new/deeper/out", "new//deeper/again/"}) {
        const Outcome outcome = run({"-mkdir", "-username=alice", "-password=secret",
                                     "-outdir=" + std::string(outDir), path});
        EXPECT_EQ(outcome.exitStatus, 0) << outDir;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(readFile(directory_.file(std::string(outDir) + "/a.txt")), "alpha\n");
    }
    // An existing folder is simply used; a file in the way is not replaced.
    writeFile(directory_.file("file"), "keep");
    const Outcome blocked =
        run({"-mkdir", "-username=alice", "-password=secret", "-outdir=file/sub", path});
    // -mkdir cannot make a folder below a regular file, so the run ends with the same status as a
    // missing folder, 243 for code -13.
    EXPECT_EQ(blocked.exitStatus, 243);
    EXPECT_EQ(blocked.err.substr(0, 33), "tesmera-readerc: file/sub: output");
    EXPECT_EQ(readFile(directory_.file("file")), "keep");
}

// ---- Selective and safe extraction ------------------------------------

TEST_F(PeopleAndScripts, EntrySelectsWhatIsWritten) {
    DocumentRecipe recipe = twoEntries();
    recipe.entries.push_back({"c.txt", "gamma"});
    const std::string path = document(recipe);
    struct Row {
        std::vector<std::string> selection;
        std::vector<std::string> written;
        int exitStatus;
        std::string err;
    };
    // A name given twice is written once, and the order of the options does not matter. A name
    // that matches nothing gives status 2, yet the entries that do match are still written; the
    // line feed in that name is shown escaped.
    const Row rows[] = {
        {{"-entry=c.txt"}, {"c.txt"}, 0, ""},
        {{"-entry=c.txt", "-entry=a.txt", "-entry=c.txt"}, {"a.txt", "c.txt"}, 0, ""},
        {{"-entry"}, {"a.txt", "b.txt", "c.txt"}, 0, ""}, // no value: not given
        {{"-entry=a.txt", "-entry=nope\n"},
         {"a.txt"},
         2,
         "tesmera-readerc: nope\\n: no entry of this name in the document\n"},
    };
    int round = 0;
    for (const Row& row : rows) {
        // A new folder for each row keeps files of an earlier row out of the listing.
        const std::string out = "out" + std::to_string(round++);
        ASSERT_EQ(::mkdir(directory_.file(out).c_str(), 0700), 0);
        std::vector<std::string> arguments = {"-username=alice", "-password=secret",
                                              "-outdir=" + out};
        arguments.insert(arguments.end(), row.selection.begin(), row.selection.end());
        arguments.push_back(path);
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitStatus, row.exitStatus) << out;
        EXPECT_EQ(outcome.err, row.err) << out;
        EXPECT_EQ(listDirectory(directory_.file(out)), row.written) << out;
    }
}

TEST_F(PeopleAndScripts, EntryStillVerifiesEveryEntry) {
    DocumentRecipe recipe;
    // The selected entry is good and the unselected one has expired. The run must still fail with
    // -10, so an entry that is left out is checked as well.
    recipe.entries = {{"a.txt", "alpha"}, {"late.txt", "gone", false, kPast}};
    const std::string path = document(recipe);
    const Outcome outcome = run({"-entry=a.txt", "-username=alice", "-password=secret", path});
    EXPECT_EQ(outcome.exitStatus, 246);
    EXPECT_EQ(outcome.out.substr(0, 26), "Decoding error code : -10\n");
}

TEST_F(PeopleAndScripts, StdoutCarriesTheEntriesAndMessagesMoveToStandardError) {
    const std::string path = document(twoEntries());
    const Outcome both = run({"-stdout", "-username=alice", "-password=secret", path});
    EXPECT_EQ(both.exitStatus, 0);
    EXPECT_EQ(both.out, "alpha\n" + std::string(3000, 'b'));
    EXPECT_EQ(listDirectory(directory_.path()), std::vector<std::string>{"doc.emd"});

    const Outcome one =
        run({"-stdout", "-entry=a.txt", "-passwordfromstdin", path}, "alice\nsecret\n");
    EXPECT_EQ(one.exitStatus, 0);
    EXPECT_EQ(one.out, "alpha\n");
    EXPECT_EQ(one.err, "Username: ");

    const Outcome wrong = run({"-stdout", "-username=alice", "-password=nope", path});
    EXPECT_EQ(wrong.exitStatus, 241);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, decodeReport(-15, kCantDecodeFileText) + "tesmera-readerc: " + path +
                             ": wrong user name or password (the first header does not check)\n");
}

// The document's first entry is free to write and its second meets an existing file. The first
// stays written, the second is refused, and the same must hold with -atomic.
TEST_F(PeopleAndScripts, NoOverwriteRefusesAnExistingFile) {
    const std::string path = document(twoEntries());
    writeFile(directory_.file("b.txt"), "mine");
    // a.txt is removed at the end of each round; otherwise the second round would already be
    // refused at entry 0 and the expected lines would not match.
    for (const bool atomic : {false, true}) {
        std::vector<std::string> arguments = {"-verbose", "-nooverwrite", "-username=alice",
                                              "-password=secret", path};
        if (atomic) {
            arguments.insert(arguments.begin(), "-atomic");
        }
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitStatus, 243) << atomic;
        EXPECT_EQ(outcome.out, decodeReport(-13, "Cannot write files to disk"));
        EXPECT_EQ(outcome.err, "tesmera-readerc: a.txt: written, 6 bytes\n"
                               "tesmera-readerc: entry 1 \"b.txt\": will not replace the existing "
                               "b.txt (-nooverwrite)\n");
        EXPECT_EQ(readFile(directory_.file("b.txt")), "mine");
        ::unlink(directory_.file("a.txt").c_str());
    }
    // The last round used -atomic, so this listing also shows that it left no temporary behind.
    EXPECT_EQ(listDirectory(directory_.path()), (std::vector<std::string>{"b.txt", "doc.emd"}));
}

TEST_F(PeopleAndScripts, AtomicLeavesNoDamagedFileUnderAnEntryName) {
    DocumentRecipe recipe;
    recipe.entries = {{"good.txt", "fine"}, {"big.bin", kBig}};
    // The damage is in the last entry, so good.txt verifies completely before big.bin fails.
    recipe.truncateLastBlock = true;
    const std::string path = document(recipe);
    ASSERT_EQ(::mkdir(directory_.file("out").c_str(), 0700), 0);
    // An earlier file under the failing entry's name, to show that it is replaced after the check
    // and not before.
    writeFile(directory_.file("out/big.bin"), "the old copy");
    const Outcome failed =
        run({"-atomic", "-username=alice", "-password=secret", "-outdir=out", path});
    EXPECT_EQ(failed.exitStatus, 242);
    // The verified entry is in place; the failed one left its old file alone
    // and no temporary behind.
    EXPECT_EQ(listDirectory(directory_.file("out")),
              (std::vector<std::string>{"big.bin", "good.txt"}));
    EXPECT_EQ(readFile(directory_.file("out/good.txt")), "fine");
    EXPECT_EQ(readFile(directory_.file("out/big.bin")), "the old copy");

    const std::string whole = document(twoEntries(), "whole.emd");
    // A whole document goes into the same folder, so the listing below holds its two files next to
    // the two from the failed run.
    const Outcome good =
        run({"-atomic", "-username=alice", "-password=secret", "-outdir=out", whole});
    EXPECT_EQ(good.exitStatus, 0);
    EXPECT_EQ(listDirectory(directory_.file("out")),
              (std::vector<std::string>{"a.txt", "b.txt", "big.bin", "good.txt"}));
    EXPECT_EQ(readFile(directory_.file("out/b.txt")), std::string(3000, 'b'));
    struct stat info;
    ASSERT_EQ(::stat(directory_.file("out/a.txt").c_str(), &info), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask); // not the temporary's 0600
}

// The highest VmHWM of the program run from argv in folder, read from /proc
// while it runs (only once it is the program: before exec the child is a copy
// of this test); its exit status goes to status. The run has an address
// space limit, so that a reader whose memory grows ends early instead of
// taking the machine's.
long peakResidentKiB(const std::vector<std::string>& argv, const std::string& folder, int& status) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit addressSpace = {1ul << 30, 1ul << 30};
        ::setrlimit(RLIMIT_AS, &addressSpace);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::_exit(execProgram(argv));
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    long peak = 0;
    for (;;) {
        const std::string comm = readFile(proc + "/comm");
        const std::string state = readFile(proc + "/status");
        const size_t at = state.find("VmHWM:");
        if (comm == "tesmera-readerc\n" && at != std::string::npos) {
            peak = std::max(peak, std::strtol(state.c_str() + at + 6, nullptr, 10));
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return peak;
        }
        ::usleep(500);
    }
}

// A file's buffer goes when its entry is closed, and no record of an entry is
// kept: 200,000 empty entries behind an end marker decode in a few MiB, and
// -test, which prints only their count, verifies them in as little.
TEST_F(PeopleAndScripts, ExtractionMemoryDoesNotGrowWithTheEntryCount) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory is resident too, and needs more address space";
#endif
    DocumentRecipe recipe;
    recipe.entries.reserve(200000);
    for (int i = 0; i < 200000; ++i) {
        recipe.entries.push_back({std::string("e").append(std::to_string(i)), ""});
    }
    const std::string path = document(recipe, "many.emd");
    recipe.entries.clear();
    recipe.entries.shrink_to_fit();
    ASSERT_EQ(::mkdir(directory_.file("out").c_str(), 0700), 0);
    int status = 0;
    const long peak = peakResidentKiB(
        {TESMERA_READER_BINARY, "-username=alice", "-password=secret", "-outdir=out", path},
        directory_.path(), status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 8 * 1024) << "KiB resident at the peak";
    EXPECT_EQ(listDirectory(directory_.file("out")).size(), 200000u);
    const long testPeak = peakResidentKiB(
        {TESMERA_READER_BINARY, "-username=alice", "-password=secret", "-test", path},
        directory_.path(), status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(testPeak, 0);
    EXPECT_LT(testPeak, 8 * 1024) << "KiB resident at the peak of -test";
}

// Without tags a closed entry goes into place once the next header has
// passed its check: an entry after it that fails its expiry test leaves the
// same complete files with -atomic as without.
TEST_F(PeopleAndScripts, AtomicWritesWhatAPlainExtractionCompletesWithoutTags) {
    DocumentRecipe recipe;
    recipe.tags = false;
    recipe.entries = {{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma", false, 1000}};
    const std::string path = document(recipe);
    for (const bool atomic : {false, true}) {
        SCOPED_TRACE(atomic ? "-atomic" : "plain");
        const std::string out = atomic ? "atomic" : "plain";
        ASSERT_EQ(::mkdir(directory_.file(out).c_str(), 0700), 0);
        std::vector<std::string> arguments = {"-username=alice", "-password=secret",
                                              "-outdir=" + out, path};
        if (atomic) {
            arguments.insert(arguments.begin(), "-atomic");
        }
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitStatus, 246); // -10, expired
        EXPECT_EQ(listDirectory(directory_.file(out)),
                  (std::vector<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(readFile(directory_.file(out + "/b.txt")), "beta");
    }
}

// Stops the child as soon as it has a file in out open: in the middle of an
// entry. False when that never happened.
bool stopInsideTheEntry(TerminalChild& child, const std::string& out) {
    for (int attempt = 0; attempt < 200000; ++attempt) {
        if (reader_test::holdsFileIn(child.pid(), out)) {
            child.sendSignal(SIGSTOP);
            return true;
        }
    }
    return false;
}

// A signal in the middle of an entry: whatever signal ends the reader, SIGKILL
// included, no temporary is left under any name (the handler's side, with a
// named temporary and the progress line, is in interrupt_cleanup_test).
TEST_F(PeopleAndScripts, NoSignalLeavesTheTemporaryBehind) {
    const std::string path = hugeDocument();
    const std::string out = directory_.file("out");
    for (const int signal : {SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGXCPU, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        TerminalChild child([&] {
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            return execProgram({TESMERA_READER_BINARY, "-atomic", "-username=alice",
                                "-password=secret", "-outdir=" + out, path});
        });
        const bool inside = stopInsideTheEntry(child, out);
        child.sendSignal(signal);
        child.sendSignal(SIGCONT);
        const Outcome outcome = child.finish();
        ASSERT_TRUE(inside);
        EXPECT_EQ(outcome.signal, signal);
        EXPECT_EQ(listDirectory(out), std::vector<std::string>{});
    }
}

// A verified entry that cannot go into place (a folder took its name during
// the decode) stays in a temporary, and the detail line names it.
TEST_F(PeopleAndScripts, FailedRenameNamesTheTemporaryThatKeepsTheData) {
    const std::string path = hugeDocument();
    const std::string out = directory_.file("out");
    TerminalChild child([&] {
        return execProgram({TESMERA_READER_BINARY, "-atomic", "-verbose", "-username=alice",
                            "-password=secret", "-outdir=" + out, path});
    });
    const bool inside = stopInsideTheEntry(child, out);
    ASSERT_EQ(::mkdir((out + "/huge.bin").c_str(), 0700), 0);
    writeFile(out + "/huge.bin/inside", "");
    child.sendSignal(SIGCONT);
    const Outcome outcome = child.finish();
    ASSERT_TRUE(inside);
    EXPECT_EQ(outcome.exitStatus, 243);
    std::vector<std::string> names = listDirectory(out);
    ASSERT_EQ(names.size(), 2u);
    const std::string kept = names[0] == "huge.bin" ? names[1] : names[0];
    EXPECT_EQ(kept.rfind(".tesmera-", 0), 0u);
    struct stat info;
    ASSERT_EQ(::stat((out + "/" + kept).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 48 << 20) << "every verified byte";
    EXPECT_NE(child.terminalOutput().find("the verified data is kept in " + out + "/" + kept),
              std::string::npos)
        << child.terminalOutput();
}

// The failed entry's temporary is still open during the failure wait; a
// signal then ends the reader and leaves no temporary.
TEST_F(PeopleAndScripts, SignalDuringTheFailureWaitRemovesTheTemporary) {
    DocumentRecipe recipe;
    recipe.entries = {{"good.txt", "fine"}, {"big.bin", kBig}};
    recipe.truncateLastBlock = true;
    const std::string path = document(recipe);
    const std::string out = directory_.file("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    TerminalChild child([&] {
        return execProgram({TESMERA_READER_BINARY, "-atomic", "-username=alice", "-password=secret",
                            "-outdir=" + out, path});
    });
    for (int attempt = 0; attempt < 2000 && !fileExists(out + "/good.txt"); ++attempt) {
        ::usleep(5000);
    }
    ::usleep(300000); // the rest of this small decode, then the wait begins
    EXPECT_TRUE(reader_test::holdsFileIn(child.pid(), out)) << "the failed entry's temporary";
    child.sendSignal(SIGTERM);
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.signal, SIGTERM);
    EXPECT_EQ(outcome.out, "") << "killed before the report";
    EXPECT_EQ(listDirectory(out), std::vector<std::string>{"good.txt"});
}

// ---- Listing for scripts ----------------------------------------------

struct NameCase {
    // The name as raw bytes, which need not be valid UTF-8.
    std::string stored;
    // The same name as the text listing must show it.
    std::string listed;
    std::string json;
};

// In the text listing a backslash is doubled, so an escape cannot be confused with a name that
// spells one out. Printable UTF-8 passes through, while broken, overlong or cut sequences and
// surrogates are escaped byte by byte. C2 9B is well formed but stands for the control character
// U+009B, so it is escaped too. When adding a row, remember that a C++ \x escape swallows any hex
// digits that follow it.
const NameCase kNameCases[] = {
    {"plain name.txt", "plain name.txt", "plain name.txt"},
    {"line\nfeed", "line\\nfeed", "line\\nfeed"},
    {"esc\x1b[31mred", "esc\\x1b[31mred", "esc\\u001b[31mred"},
    {"tab\there\r", "tab\\there\\r", "tab\\there\\r"},
    {"del\x7f", "del\\x7f", "del\\u007f"},
    {"back\\slash \"q\"", "back\\\\slash \"q\"", "back\\\\slash \\\"q\\\""},
    {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
    {"c1\xc2\x9b", "c1\\xc2\\x9b", "c1\\u009b"},
    {"bad\xff\xfe", "bad\\xff\\xfe", "bad\\ufffd\\ufffd"},
    {"overlong\xc0\xaf", "overlong\\xc0\\xaf", "overlong\\ufffd\\ufffd"},
    {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80", "surrogate\\ufffd\\ufffd\\ufffd"},
    {"cut\xe2\x82", "cut\\xe2\\x82", "cut\\ufffd\\ufffd"},
};

TEST_F(PeopleAndScripts, ListEscapesEveryByteThatIsNotPrintable) {
    DocumentRecipe recipe;
    std::string expected;
    for (const NameCase& row : kNameCases) {
        recipe.entries.push_back({row.stored, "12"});
        // The size is right-aligned in 12 columns, and "never" stands where an expiry time would
        // be.
        expected += "           2  stored    never                 " + row.listed + "\n";
    }
    const std::string path = document(recipe);
    const Outcome outcome = run({"-list", "-username=alice", "-password=secret", path});
    EXPECT_EQ(outcome.exitStatus, 0);
    // The twelve rows of two bytes each add up to 24. Adding a row to the table means changing
    // both numbers here.
    expected += "          24  total     12 entries\n";
    EXPECT_EQ(outcome.out, expected);
}

TEST_F(PeopleAndScripts, ListFormatJsonIsOneDocument) {
    DocumentRecipe recipe;
    recipe.entries = {{"a \"b\".txt", "12"}, {"z\n", std::string(3000, 'z'), true, kFuture}};
    const std::string path = document(recipe);
    // The first round gives the JSON option twice, the second puts -list in front of it. Both must
    // print the same, so the JSON option is enough to ask for a listing and -list does not switch
    // back to text.
    for (const char* option : {"-listformat=json", "-list"}) {
        std::vector<std::string> arguments = {"-listformat=json", "-username=alice",
                                              "-password=secret", path};
        arguments.insert(arguments.begin(), option);
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.out,
                  "{\n"
                  "  \"entries\": [\n"
                  "    {\"name\": \"a \\\"b\\\".txt\", \"size\": 2, \"kind\": \"stored\", "
                  "\"expiry\": null},\n"
                  "    {\"name\": \"z\\n\", \"size\": 3000, \"kind\": \"deflated\", "
                  "\"expiry\": \"2033-05-18T03:33:20Z\"}\n"
                  "  ],\n"
                  "  \"total\": {\"entries\": 2, \"size\": 3002}\n"
                  "}\n");
    }
    // Written under its own name, because the document at path is listed again further down.
    const Outcome empty =
        run({"-listformat=json", "-username=alice", "-password=secret", document({}, "e.emd")});
    EXPECT_EQ(empty.out, "{\n  \"entries\": [],\n  \"total\": {\"entries\": 0, \"size\": 0}\n}\n");

    const Outcome text = run({"-listformat=text", "-username=alice", "-password=secret", path});
    // The first 12 characters are the size column of the text listing.
    EXPECT_EQ(text.out.substr(0, 12), "           2");
    // No user name is given, and the empty output shows that the bad format is refused before any
    // prompt.
    const Outcome unknown = run({"-listformat=xml", path});
    EXPECT_EQ(unknown.exitStatus, 255);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "tesmera-readerc: -listformat=xml: unknown format (text or json)\n");
}

// ---- Finding the rest -------------------------------------------------

// The protocol's report keeps blaming what the parse took for the document;
// the line on standard error names the argument that was meant otherwise.
TEST_F(PeopleAndScripts, MistakenArgumentsAreNamedOnStandardError) {
    const std::string path = document(twoEntries(), "docs.emdf");
    struct Row {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
    };
    const std::string invalid = "Invalid parameter [docs.emdf]. Run 'tesmera-reader -help' for "
                                "help.\n";
    const Row rows[] = {
        {{"-lsit", "docs.emdf"},
         invalid,
         "tesmera-readerc: unknown option -lsit; did you mean -list?\n"},
        {{"-outdir", "out", "docs.emdf"},
         invalid,
         "tesmera-readerc: -outdir takes its value after \"=\", as in -outdir=out; alone it "
         "gives none\n"},
        // So are the repeatable and checked values.
        {{"-entry", "a.txt", "docs.emdf"},
         invalid,
         "tesmera-readerc: -entry takes its value after \"=\", as in -entry=a.txt; alone it "
         "gives none\n"},
        {{"-listformat", "json", "docs.emdf"},
         invalid,
         "tesmera-readerc: -listformat takes its value after \"=\", as in -listformat=json; "
         "alone it gives none\n"},
        // The value of a misspelt option is not repeated; nor a password's.
        {{"-pasword=hunter2", "docs.emdf"},
         invalid,
         "tesmera-readerc: unknown option -pasword; did you mean -password?\n"},
        {{"-password", "hunter2", "docs.emdf"},
         invalid,
         "tesmera-readerc: -password takes its value after \"=\", as in -password=<password>; "
         "alone it gives none\n"},
        {{"--list", "docs.emdf"},
         invalid,
         "tesmera-readerc: unknown option --list; did you mean -list?\n"},
        {{"-x"},
         "Could not open file [-x]: No such file or directory",
         "tesmera-readerc: -x: No such file or directory\n"
         "tesmera-readerc: unknown option -x (all options: tesmera-readerc --help)\n"},
        {{"docs.emdf", "-verbos"},
         "Invalid parameter [-verbos]. Run 'tesmera-reader -help' for help.\n",
         "tesmera-readerc: unknown option -verbos; did you mean -verbose?\n"},
        // A plain second name is a plain mistake: nothing to add.
        {{"docs.emdf", "other"},
         "Invalid parameter [other]. Run 'tesmera-reader -help' for help.\n",
         ""},
        {{"-quiet", "-lsit", "docs.emdf"}, invalid, ""},
    };
    for (const Row& row : rows) {
        const Outcome outcome = run(row.arguments);
        EXPECT_EQ(outcome.exitStatus, 255) << row.arguments[0];
        EXPECT_EQ(outcome.out, row.out) << row.arguments[0];
        EXPECT_EQ(outcome.err, row.err) << row.arguments[0];
    }
}

TEST_F(PeopleAndScripts, HelpAndVersionInTheGnuStyle) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.substr(0, 44), "Usage: tesmera-readerc [options] <document>\n");
    // Every option the reader knows is in it.
    for (const char* option : {"-username=",   "-password=",       "-passwordfile=",
                               "-passwordfd=", "-passwordenv=",    "-usernamefile=",
                               "-usernamefd=", "-usernameenv=",    "-passwordfromstdin",
                               "-outdir=",     "-mkdir",           "-entry=",
                               "-stdout",      "-nooverwrite",     "-skipexisting",
                               "-atomic",      "-openwith=",       "-synchronous",
                               "-wait",        "-list ",           "-listformat=",
                               "-test",        "-verbose",         "-quiet",
                               "-progressfd=", "-internalguicall", "-geterrorstring=",
                               "-help ",       "--help",           "-version",
                               "--version"}) {
        EXPECT_NE(help.out.find(std::string(" ") + option), std::string::npos) << option;
    }
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.substr(0, 16), "tesmera-readerc ");
    EXPECT_EQ(run({"-version"}).out, version.out);

    // -help keeps its usage text and exit status; one line points further.
    const Outcome usage = run({"-help"});
    EXPECT_EQ(usage.exitStatus, 255);
    EXPECT_EQ(usage.out.substr(0, 15), "Tesmera Reader ");
    EXPECT_EQ(usage.err, "tesmera-readerc: every option: tesmera-readerc --help\n");
}

} // namespace
} // namespace reader_test
