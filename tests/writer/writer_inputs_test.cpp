// The writer's inputs beyond plain files: a folder under -r (its regular
// files, each under its base name) and "-", an entry read from standard
// input and named with -name.
#include "process_capture.h"
#include "writer_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace writer_test {
namespace {

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// gtest constructs the fixture anew for each test, so each starts from the same small tree in its
// own folder. run() leaves doc there, and entries() decodes it with the same user name and
// password.
class WriterInputs : public ::testing::Test {
protected:
    WriterInputs() {
        ::mkdir((dir_ / "docs").c_str(), 0755);
        ::mkdir((dir_ / "docs/a").c_str(), 0755);
        ::mkdir((dir_ / "docs/a/deeper").c_str(), 0755);
        ::mkdir((dir_ / "docs/empty").c_str(), 0755);
        // The four files have distinct base names, so the whole tree fits in one document; a test
        // that wants a clash adds a second file of the same name. docs/empty must add no entry.
        writeText(dir_ / "docs/README.md", "readme\n");
        writeText(dir_ / "docs/a/x.txt", "x\n");
        writeText(dir_ / "docs/a/deeper/y.txt", "y\n");
        writeText(dir_ / "other.txt", "other\n");
    }

    // Runs in the test's folder, so that paths read as a person types them.
    reader_test::Outcome run(std::vector<std::string> options, const std::string& input = "") {
        options.insert(options.begin(),
                       {TESMERA_WRITERC, "-username=u", "-password=p", "-rounds=1", "-out=doc"});
        reader_test::RunOptions runOptions;
        runOptions.input = input;
        runOptions.workingDirectory = dir_.path();
        return reader_test::runProgram(options, runOptions);
    }

    // The document's entries as name=content, in order.
    std::vector<std::string> entries() {
        const DecodedDocument document = decodeDocument(dir_ / "doc", "u", "p");
        // EXPECT_ rather than ASSERT_, which cannot be used in a function that returns a value;
        // after a failed decode the test goes on with the entries it got.
        EXPECT_EQ(document.result, 0);
        std::vector<std::string> listed;
        for (const DecodedEntry& entry : document.entries) {
            listed.push_back(entry.name + "=" + text(entry.bytes));
        }
        return listed;
    }

    TempDir dir_;
};

TEST_F(WriterInputs, AFolderUnderRAddsItsRegularFilesByTheirBaseNames) {
    // The link's target is taken relative to docs, so it leads to docs/README.md, a regular file.
    // The link is still left out, since it is not one itself, and the run succeeds with a warning.
    ASSERT_EQ(::symlink("README.md", (dir_ / "docs/link").c_str()), 0);
    const reader_test::Outcome outcome = run({"-r", "docs", "other.txt"});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "Warning: [docs/link] is not a regular file: left out\n");
    EXPECT_EQ(outcome.out.substr(0, 29), "Wrote doc: 4 entries (0 defla");
    // Name order at each level; a folder's files where its name sorts.
    EXPECT_EQ(entries(), (std::vector<std::string>{"README.md=readme\n", "y.txt=y\n", "x.txt=x\n",
                                                   "other.txt=other\n"}));
}

TEST_F(WriterInputs, AFolderEndingInASlashGivesSingleSlashPaths) {
    // The second README.md makes the run fail with a message that quotes both paths, which is
    // where a doubled slash, as in docs//README.md, would show.
    writeText(dir_ / "docs/a/README.md", "second\n");
    const reader_test::Outcome outcome = run({"-r", "docs/"});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.err, "Two files would make entries named [README.md]: [docs/README.md] and "
                           "[docs/a/README.md] (an entry is named by its file's name alone)\n");
    EXPECT_FALSE(::access((dir_ / "doc").c_str(), F_OK) == 0);
}

struct RefusedInput {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    int status;
    std::string err;
};

// gtest finds this by argument-dependent lookup, so it has to stay in RefusedInput's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const RefusedInput& row, std::ostream* out) {
    *out << row.name;
}

// Entry names are compared, not files: docs/README.md and ./docs/README.md are one file and still
// clash, and a name from -name is held to the same rule. Only the folder row expects status 3; the
// others expect 2.
const RefusedInput kRefusedInputs[] = {
    {"FolderWithoutR", {"docs"}, "", 3, "[docs] is a folder: give -r to add the files under it\n"},
    {"SameBaseNameGivenTwice",
     {"docs/README.md", "./docs/README.md"},
     "",
     2,
     "Two files would make entries named [README.md]: [docs/README.md] and [./docs/README.md] "
     "(an entry is named by its file's name alone)\n"},
    {"StandardInputWithoutName",
     {"-"},
     "bytes",
     2,
     "Standard input (-) needs its entry's name: give -name=<entry name>\n"},
    {"NameWithoutStandardInput",
     {"-name=a.txt", "other.txt"},
     "",
     2,
     "-name names the entry read from standard input: give - as an input\n"},
    {"StandardInputTwice",
     {"-name=a.txt", "-", "-"},
     "bytes",
     2,
     "Standard input (-) can be given once\n"},
    {"NameThatIsAPath",
     {"-name=a/b.txt", "-"},
     "bytes",
     2,
     "-name=a/b.txt is no name an entry can carry\n"},
    {"NameClashWithAFile",
     {"-name=other.txt", "other.txt", "-"},
     "bytes",
     2,
     "Two files would make entries named [other.txt]: [other.txt] and [-] (an entry is named by "
     "its file's name alone)\n"},
};

// WithParamInterface and not TestWithParam, because WriterInputs already derives from
// ::testing::Test and a second copy of that base would be ambiguous.
class RefusedInputs : public WriterInputs, public ::testing::WithParamInterface<RefusedInput> {};

TEST_P(RefusedInputs, AreNamedAndWriteNothing) {
    const RefusedInput& row = GetParam();
    const reader_test::Outcome outcome = run(row.options, row.input);
    EXPECT_EQ(outcome.exitStatus, row.status);
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_FALSE(::access((dir_ / "doc").c_str(), F_OK) == 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedInputs, ::testing::ValuesIn(kRefusedInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterInputs, StandardInputIsAnEntryNamedByName) {
    // Large enough to deflate and to be read in several pieces, beside a file.
    std::string piped;
    // The lines add up to 288,890 bytes (20 + 270 + 3,600 + 45,000 + 240,000 for one to five
    // digits), more than two blocks of kDeflateBlockSize.
    for (int i = 0; i < 50000; ++i) {
        piped += std::to_string(i) + "\n";
    }
    const reader_test::Outcome outcome = run({"other.txt", "-name=numbers.txt", "-"}, piped);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(entries(), (std::vector<std::string>{"other.txt=other\n", "numbers.txt=" + piped}));

    const reader_test::Outcome stored = run({"-force", "-store", "-name=n.txt", "-"}, piped);
    EXPECT_EQ(stored.exitStatus, 0) << stored.err;
    EXPECT_EQ(entries(), (std::vector<std::string>{"n.txt=" + piped}));

    // An open input that ends at once gives an entry without content; a closed one, in the next
    // test, is an error.
    const reader_test::Outcome empty = run({"-force", "-name=empty", "-"}, "");
    EXPECT_EQ(empty.exitStatus, 0) << empty.err;
    EXPECT_EQ(entries(), (std::vector<std::string>{"empty="}));
    // Nothing of the spool is left beside the document.
    EXPECT_EQ(dir_.names().count("doc"), 1u);
    EXPECT_EQ(dir_.names().size(), 3u) << "doc, docs and other.txt";
}

// A closed standard input holds no entry, not even an empty one: reading it
// fails, as it would have without the descriptor kept on /dev/null.
TEST_F(WriterInputs, ClosedStandardInputIsRefused) {
    // run() hands the program an input, so it cannot be used here: descriptor 0 has to be closed
    // in the child, before the writer is executed.
    reader_test::RunOptions options;
    options.workingDirectory = dir_.path();
    const reader_test::Outcome outcome = reader_test::runInChild(
        [] {
            ::close(STDIN_FILENO);
            return reader_test::execProgram({TESMERA_WRITERC, "-username=u", "-password=p",
                                             "-rounds=1", "-out=doc", "-name=a.txt", "-"});
        },
        options);
    EXPECT_NE(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "Could not read standard input: Bad file descriptor\n");
    EXPECT_FALSE(::access((dir_ / "doc").c_str(), F_OK) == 0);
}

// A credential that would come from standard input, which now holds the
// entry: the user name prompt, -passwordfromstdin, descriptor 0.
TEST_F(WriterInputs, StandardInputCannotAlsoGiveACredential) {
    // In each row one credential would need standard input, and what is the word the message uses
    // for it. The other is on the command line or, in the second row, also given there, so only
    // one can be at fault.
    const struct {
        std::vector<std::string> credentials;
        const char* what;
    } rows[] = {
        {{"-password=p"}, "user name"},
        {{"-usernamefd=0", "-password=p"}, "user name"},
        {{"-username=u", "-passwordfromstdin"}, "password"},
        {{"-username=u", "-passwordfile=/dev/stdin"}, "password"},
    };
    for (const auto& row : rows) {
        // Built by hand, since run() puts -username=u and -password=p on each command line and no
        // credential would be left to ask for.
        std::vector<std::string> argv = {TESMERA_WRITERC, "-rounds=1", "-out=doc", "-name=a.txt"};
        argv.insert(argv.end(), row.credentials.begin(), row.credentials.end());
        argv.push_back("-");
        reader_test::RunOptions options;
        // A complete line, which could be read as a credential: the refusal cannot come from input
        // that is missing or cut short.
        options.input = "bytes\n";
        options.workingDirectory = dir_.path();
        const reader_test::Outcome outcome = reader_test::runProgram(argv, options);
        EXPECT_EQ(outcome.exitStatus, 2) << row.credentials[0];
        EXPECT_EQ(outcome.err, std::string("Standard input (-) holds an entry, so the ") +
                                   row.what + " cannot be read from it: give it another way\n")
            << row.credentials[0];
    }
}

} // namespace
} // namespace writer_test
