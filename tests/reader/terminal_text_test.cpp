// The reader binary with standard output on a pseudo-terminal: a document's
// own texts reach it without escape sequences (line feeds and tabs kept),
// while a pipe still gets them byte for byte.
#include "document_builder.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace reader_test {
namespace {

// Window title (OSC), screen clear (CSI), a bell, a backspace and DEL.
const std::string kHostile = "Bad \x1b]0;pwned\x07 \x1b[2J\b\x7f text\nline two\tend";
const std::string kCleaned = "Bad ?]0;pwned? ?[2J?? text\nline two\tend";

class TerminalText : public ::testing::Test {
protected:
    TerminalText() {
        DocumentRecipe recipe;
        recipe.entries = {{"name\x1b[31mred", "x"}};
        recipe.strings = {{"CantDecodeFile", kHostile}};
        document_ = directory_.file("doc.emd");
        writeFile(document_, buildDocument(recipe));
    }

    // The reader with standard input and output on the terminal; returns
    // everything the terminal showed, its line ends turned back into "\n".
    std::string onTerminal(const std::vector<std::string>& arguments, const std::string& last,
                           int expectedStatus) {
        std::vector<std::string> argv = {TESMERA_READER_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string workingDirectory = directory_.path();
        TerminalChild child([&] {
            if (::chdir(workingDirectory.c_str()) != 0 || ::dup2(STDIN_FILENO, STDOUT_FILENO) < 0) {
                return 126;
            }
            return execProgram(argv);
        });
        EXPECT_TRUE(child.waitForTerminal(last));
        const Outcome outcome = child.finish();
        EXPECT_EQ(outcome.exitStatus, expectedStatus);
        std::string shown = child.terminalOutput();
        for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) {
            shown.erase(at, 1);
        }
        return shown;
    }

    Outcome onPipe(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {TESMERA_READER_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.workingDirectory = directory_.path();
        return runProgram(argv, options);
    }

    TemporaryDirectory directory_;
    std::string document_;
};

TEST_F(TerminalText, TheDocumentsFailureMessageIsCleanedOnlyOnATerminal) {
    const std::vector<std::string> wrong = {"-username=alice", "-password=wrong", document_};
    const std::string report = "Decoding error code : -15\n";
    // Standard error is the terminal too: the detail line follows the report.
    const std::string detail = "tesmera-readerc: " + document_ +
                               ": wrong user name or password (the first header does not check)\n";
    EXPECT_EQ(onTerminal(wrong, "check)", 241), report + kCleaned + "\n" + detail);
    EXPECT_EQ(onPipe(wrong).out, report + kHostile + "\n");
}

// A listed name is escaped everywhere, so a script reads the same as a person.
TEST_F(TerminalText, AListedEntryNameIsEscapedOnATerminalAndAPipe) {
    const std::vector<std::string> list = {"-username=alice", "-password=secret", "-list",
                                           document_};
    const std::string shown = onTerminal(list, "total", 0);
    EXPECT_NE(shown.find("  name\\x1b[31mred\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_NE(onPipe(list).out.find("  name\\x1b[31mred\n"), std::string::npos);
}

// The graphical front end's answers are a protocol: never altered.
TEST_F(TerminalText, GuiAnswersStayByteExactOnATerminal) {
    const std::string shown = onTerminal({"-geterrorstring=-15", document_}, "two\tend", 0);
    EXPECT_EQ(shown, kHostile + "\n");
}

} // namespace
} // namespace reader_test
