// The reader binary with a standard descriptor closed or an output that
// cannot take its bytes: a closed standard input is never the document, and
// output that was not written ends with status 3 and a line on standard error.
#include "document_builder.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace reader_test {
namespace {

struct OutputCase {
    const char* label;
    std::vector<std::string> arguments; // {doc} expands to the document
};

void PrintTo(const OutputCase& row, std::ostream* out) {
    *out << row.label;
}

class StandardStreams : public ::testing::Test {
protected:
    StandardStreams() {
        DocumentRecipe recipe;
        recipe.entries = {{"a.txt", "alpha\n"}, {"b.txt", "beta\n"}};
        document_ = directory_.file("doc.emd");
        writeFile(document_, buildDocument(recipe));
    }

    // Runs the reader in the test's directory with standard output on
    // /dev/full or closed; standard error is captured.
    Outcome runWithOutput(const std::vector<std::string>& arguments, BrokenOutput output) {
        std::vector<std::string> argv = {TESMERA_READER_BINARY};
        for (const std::string& argument : arguments) {
            argv.push_back(argument == "{doc}" ? document_ : argument);
        }
        RunOptions options;
        options.workingDirectory = directory_.path();
        return runInChild([&] { return breakStandardOutput(output) ? execProgram(argv) : 126; },
                          options);
    }

    TemporaryDirectory directory_;
    std::string document_;
};

const OutputCase kOutputCases[] = {
    {"GuiQuery", {"-internalguicall", "{doc}"}},
    {"ErrorString", {"-geterrorstring=-15", "{doc}"}},
    {"Version", {"-version"}},
    {"Usage", {"-help"}},
    {"List", {"-username=alice", "-password=secret", "-list", "{doc}"}},
    {"Test", {"-username=alice", "-password=secret", "-test", "{doc}"}},
};

class UnwritableOutput : public StandardStreams,
                         public ::testing::WithParamInterface<OutputCase> {};

TEST_P(UnwritableOutput, EndsWithStatusThreeAndSaysWhy) {
    const struct {
        BrokenOutput output;
        const char* reason;
    } kOutputs[] = {{BrokenOutput::devFull, "No space left on device"},
                    {BrokenOutput::closed, "Bad file descriptor"}};
    for (const auto& [output, reason] : kOutputs) {
        SCOPED_TRACE(reason);
        const Outcome outcome = runWithOutput(GetParam().arguments, output);
        EXPECT_EQ(outcome.exitStatus, 3);
        EXPECT_EQ(outcome.err,
                  std::string("tesmera-readerc: cannot write standard output: ") + reason + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnwritableOutput, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Nothing to print: a closed standard output does not turn success into failure.
TEST_F(StandardStreams, AnExtractionThatPrintsNothingStillSucceeds) {
    const Outcome outcome =
        runWithOutput({"-username=alice", "-password=secret", "{doc}"}, BrokenOutput::closed);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(readFile(directory_.file("a.txt")), "alpha\n");
}

// With standard input closed the document took descriptor 0 and was then read
// as the user name; now the credential read meets the end of /dev/null.
TEST_F(StandardStreams, AClosedStandardInputIsNotTheDocument) {
    const std::string binary = TESMERA_READER_BINARY;
    const std::string path = document_;
    RunOptions options;
    options.workingDirectory = directory_.path();
    const Outcome outcome = runInChild(
        [&] {
            ::close(STDIN_FILENO);
            return execProgram({binary, path});
        },
        options);
    EXPECT_EQ(outcome.exitStatus, 1);
    const std::string expected = "Username: Could not get username : ";
    EXPECT_EQ(outcome.out.substr(0, expected.size()), expected);
    EXPECT_EQ(outcome.out.find("Decoding error"), std::string::npos);
    EXPECT_FALSE(fileExists(directory_.file("a.txt")));
}

} // namespace
} // namespace reader_test
