// The reader binary against tables of argument vectors: every output here is
// compared byte for byte, with the exit status.
#include "cli/version.h"
#include "expected_messages.h"
#include "preamble_fixture.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace reader_test {
namespace {

// Every space counts, as the output is compared byte for byte; only the version comes from
// cli::kVersion. Keep it above kCases, which copies it while globals are initialized in order of
// definition.
const std::string kUsage = "Tesmera Reader " + std::string(cli::kVersion) +
                           " - (c) Tesmera - all options: man tesmera-readerc\n"
                           "  Usage: tesmera-readerc [options] <filename>\n"
                           "  Options:\n"
                           "      -username=<username>    The user name to open <filename> with\n"
                           "      -password=<password>    The password to open <filename> with\n"
                           "      -outdir=<directory>     The directory in which to extract "
                           "<filename>'s contents\n"
                           "      -openwith=<application> The application to open the first "
                           "extracted file with\n";

// Every row gives the first four members, and the defaults cover the rest. Designated initializers
// must follow the order of declaration, so moving a member breaks the rows that name theirs.
struct RunCase {
    const char* name;
    std::vector<std::string> arguments; // {doc}-style placeholders name fixture files
    std::string expectedOut;            // the same placeholders
    // Only the low eight bits of the reader's result arrive here: decoding error -1 is seen as
    // 255, and -25 as 256 - 25 = 231.
    int exitStatus;
    std::string input = "";
    // A new session has no controlling terminal. PasswordWithoutTerminal needs that, or the reader
    // could ask for the password on the terminal the tests were started from.
    bool newSession = false;
    bool prefixOnly = false; // expectedOut is the start of the output (a system error text follows)
    bool waits = false;      // a failed decode: reported after the failure wait
};

// googletest finds this by argument-dependent lookup, so it must stay in RunCase's namespace.
// Failures then show the row's name instead of the struct's raw bytes.
void PrintTo(const RunCase& run, std::ostream* out) {
    *out << run.name;
}

// Rows that fail at the preamble expect an empty line before this report, rows that fail after the
// wait do not, so the caller adds whatever comes first.
std::string decodeReport(int code, const std::string& message) {
    return "Decoding error code : " + std::to_string(code) + "\n" + message + "\n";
}

// A name is also the key into kStandardError, so rename both together. The order of arguments
// matters: after a and b the surplus b is reported before -help is seen, but -help after a single
// file name still prints the usage. For -geterrorstring, -5abc passes as -5, while -0, 5, an empty
// value and the seven characters of -123456 are refused.
const RunCase kCases[] = {
    {"NoArguments", {}, kUsage, 255},
    {"Help", {"-help"}, kUsage, 255},
    {"HelpWithValue", {"-help=1"}, kUsage, 255},
    {"HelpAfterFileName", {"{doc}", "-help"}, kUsage, 255},
    {"SecondFileNameBeforeHelp",
     {"a", "b", "-help"},
     "Invalid parameter [b]. Run 'tesmera-reader -help' for help.\n",
     255},
    {"UnknownOptionIsFileName",
     {"-x", "{doc}"},
     "Invalid parameter [{doc}]. Run 'tesmera-reader -help' for help.\n",
     255},
    {"NearMissIsFileName",
     {"-usernamex", "{doc}"},
     "Invalid parameter [{doc}]. Run 'tesmera-reader -help' for help.\n",
     255},
    {"NoFileName",
     {"-username=bob", "-synchronous"},
     "No filename specified! Run 'tesmera-reader -help' for help.\n",
     255},
    {"MissingFile",
     {"{missing}"},
     "Could not open file [{missing}]: No such file or directory",
     255},
    {"MissingFileBeatsErrorString",
     {"-geterrorstring=-15", "{missing}"},
     "Could not open file [{missing}]: No such file or directory",
     255},
    {"BadMagic", {"{nomagic}"}, "\n" + decodeReport(-1, kCantOpenFileText), 255},
    {"ShortPreamble", {"{short}"}, "\n" + decodeReport(-2, kCantOpenFileText), 254},
    {"UnknownVersion", {"{v104}"}, "\n" + decodeReport(-3, kIncorrectVersionText), 253},
    {"GuiCallOnBadMagic",
     {"-internalguicall", "{nomagic}"},
     "\n" + decodeReport(-1, kCantOpenFileText),
     255},
    {"ErrorStringOnUnreadableDocument",
     {"-geterrorstring=-15", "{nomagic}"},
     std::string(kCantDecodeFileText) + "\n",
     0},
    {"ErrorStringMinus1",
     {"-geterrorstring=-1", "{doc}"},
     std::string(kCantOpenFileText) + "\n",
     0},
    {"ErrorStringMinus2",
     {"-geterrorstring=-2", "{doc}"},
     std::string(kCantOpenFileText) + "\n",
     0},
    {"ErrorStringMinus9",
     {"-geterrorstring=-9", "{doc}"},
     std::string(kNotSupportedText) + "\n",
     0},
    {"ErrorStringMinus15",
     {"-geterrorstring=-15", "{doc}"},
     std::string(kCantDecodeFileText) + "\n",
     0},
    {"ErrorStringMinus17", {"-geterrorstring=-17", "{doc}"}, "Unknown error code specified\n", 255},
    {"ErrorStringMinus24", {"-geterrorstring=-24", "{doc}"}, "Unknown error code specified\n", 255},
    {"ErrorStringMinusZero", {"-geterrorstring=-0", "{doc}"}, kInvalidErrorValue, 255},
    {"ErrorStringPositive", {"-geterrorstring=5", "{doc}"}, kInvalidErrorValue, 255},
    {"ErrorStringEmpty", {"-geterrorstring=", "{doc}"}, kInvalidErrorValue, 255},
    {"ErrorStringSevenCharacters", {"-geterrorstring=-123456", "{doc}"}, kInvalidErrorValue, 255},
    {"ErrorStringTrailingLetters",
     {"-geterrorstring=-5abc", "{doc}"},
     std::string(kNotSupportedText) + "\n",
     0},
    {"ErrorStringLastValueWins",
     {"-geterrorstring=5", "-geterrorstring=-10", "{doc}"},
     "Cannot open this document because the content of this document has expired.\n",
     0},
    {"GuiCallDefaults", {"-internalguicall", "{doc}"}, kDefaultGuiAnswer, 0},
    {"GuiCallSwitchWithValue", {"{doc}", "-internalguicall=no"}, kDefaultGuiAnswer, 0},
    {"GuiCallNegativeFlags",
     {"-internalguicall", "{nocreds}"},
     "flags<=>-2147483648\n" + std::string(kDefaultGuiAnswer).substr(10),
     0},
    // The number and text are the read's own: 0 at the end of input.
    {.name = "UserNameAtEndOfInput",
     .arguments = {"-password=p", "{doc}"},
     .expectedOut = "Username: Could not get username : 0 Success\n",
     .exitStatus = 1},
    {.name = "UserNameWithoutValueIsAsked",
     .arguments = {"-username", "-password=p", "{doc}"},
     .expectedOut = "Username: Could not get username : ",
     .exitStatus = 1,
     .prefixOnly = true},
    {.name = "EmptyUserNameIsAsked",
     .arguments = {"-username=", "-password=p", "{doc}"},
     .expectedOut = "Username: Could not get username : ",
     .exitStatus = 1,
     .prefixOnly = true},
    {.name = "PasswordFromEmptyInput",
     .arguments = {"-username=a", "-passwordfromstdin", "{doc}"},
     .expectedOut = "Could not get password : 0 Success\n",
     .exitStatus = 1},
    {.name = "PasswordWithoutTerminal",
     .arguments = {"-username=a", "{doc}"},
     .expectedOut = "Could not get password : ",
     .exitStatus = 1,
     .newSession = true,
     .prefixOnly = true},
    {.name = "DecodeFailureAfterWait",
     .arguments = {"-username=a", "-password=b", "{doc}"},
     .expectedOut = decodeReport(-25, kNotSupportedText),
     .exitStatus = 231,
     .waits = true},
    {.name = "ErrorStringWithoutValueIsIgnored",
     .arguments = {"-geterrorstring", "-username=a", "-password=b", "{doc}"},
     .expectedOut = decodeReport(-25, kNotSupportedText),
     .exitStatus = 231,
     .waits = true},
    {.name = "NoCredentialsFlagAsksNothing",
     .arguments = {"{nocreds}"},
     .expectedOut = decodeReport(-25, kNotSupportedText),
     .exitStatus = 231,
     .waits = true},
    {.name = "CredentialsFromInput",
     .arguments = {"-passwordfromstdin", "{doc}"},
     .expectedOut = "Username: " + decodeReport(-25, kNotSupportedText),
     .exitStatus = 231,
     .input = "alice\nsecret\n",
     .waits = true},
};

// Standard error beside the protocol's output: the detail line of every
// failure, the pointer from -help to --help and the hint on an argument
// that reads as an option. Rows not named here leave it empty.
const std::map<std::string, std::string> kStandardError = {
    {"NoArguments", "tesmera-readerc: every option: tesmera-readerc --help\n"},
    {"Help", "tesmera-readerc: every option: tesmera-readerc --help\n"},
    {"HelpWithValue", "tesmera-readerc: every option: tesmera-readerc --help\n"},
    {"HelpAfterFileName", "tesmera-readerc: every option: tesmera-readerc --help\n"},
    {"UnknownOptionIsFileName",
     "tesmera-readerc: unknown option -x (all options: tesmera-readerc --help)\n"},
    {"NearMissIsFileName", "tesmera-readerc: unknown option -usernamex; did you mean -username?\n"},
    {"MissingFile", "tesmera-readerc: {missing}: No such file or directory\n"},
    {"BadMagic", "tesmera-readerc: {nomagic}: not an encrypted document (no \"emdf\" magic)\n"},
    {"ShortPreamble", "tesmera-readerc: {short}: too short to hold a preamble\n"},
    {"UnknownVersion", "tesmera-readerc: {v104}: format version not supported\n"},
    {"DecodeFailureAfterWait", "tesmera-readerc: {doc}: no usable key derivation\n"},
    {"ErrorStringWithoutValueIsIgnored", "tesmera-readerc: {doc}: no usable key derivation\n"},
    {"NoCredentialsFlagAsksNothing", "tesmera-readerc: {nocreds}: no usable key derivation\n"},
    {"CredentialsFromInput", "tesmera-readerc: {doc}: no usable key derivation\n"},
};

// A row without an entry expects empty standard error, so a stray warning fails it. Placeholders
// are still in the text returned.
std::string standardErrorFor(const std::string& name) {
    const auto found = kStandardError.find(name);
    return found == kStandardError.end() ? std::string() : found->second;
}

// googletest builds a new fixture for each row, so no run sees files left by another. SetUp must
// fill files_ before expand can turn placeholders into paths.
class CommandLineRun : public ::testing::TestWithParam<RunCase> {
protected:
    // Each bad document differs from the good one in a single respect, so that a failure has one
    // cause. Even the good one ends in decoding error -25 once the credentials are known.
    void SetUp() override {
        PreambleFields fields;
        const std::string good = makePreamble(fields);
        add("doc", good);
        // The start is unchanged, so the reader must object to the length (-2) and not to the
        // magic (-1).
        add("short", good.substr(0, 29));
        fields.magic = "emdg";
        add("nomagic", makePreamble(fields));
        // Back to the defaults, or the wrong magic would carry over and be reported before the
        // version.
        fields = {};
        fields.version = 0x0104;
        add("v104", makePreamble(fields));
        fields = {};
        // Only the top bit is set. GuiCallNegativeFlags expects it printed as a signed number,
        // -2147483648, and NoCredentialsFlagAsksNothing expects no prompt for such a document.
        fields.flags = 0x80000000u;
        add("nocreds", makePreamble(fields));
        // The path is registered but no file is written, so opening it fails with "No such file or
        // directory"; add would create it.
        files_["missing"] = directory_.file("missing.emd");
    }

    // Serves both the arguments and the expected texts, so the two agree on each path. A name in
    // braces that files_ does not hold stays as it is.
    std::string expand(std::string text) const {
        for (const auto& [name, path] : files_) {
            const std::string placeholder = "{" + name + "}";
            // The search resumes behind the inserted path: with {doc} found at 4 and a path of 20
            // characters, it goes on from 24. The path is not searched for the same placeholder
            // again, so the loop ends whatever the path contains.
            for (size_t at = text.find(placeholder); at != std::string::npos;
                 at = text.find(placeholder, at + path.size())) {
                text.replace(at, placeholder.size(), path);
            }
        }
        return text;
    }

    TemporaryDirectory directory_;

private:
    void add(const std::string& name, const std::string& bytes) {
        files_[name] = directory_.file(name + ".emd");
        writeFile(files_[name], bytes);
    }

    std::map<std::string, std::string> files_;
};

TEST_P(CommandLineRun, PrintsAndExitsAsTabled) {
    const RunCase& run = GetParam();
    std::vector<std::string> argv = {TESMERA_READER_BINARY};
    for (const std::string& argument : run.arguments) {
        argv.push_back(expand(argument));
    }
    RunOptions options;
    options.input = run.input;
    options.newSession = run.newSession;
    // Relative paths then resolve in the fixture's own directory and not where the tests were
    // started.
    options.workingDirectory = directory_.path();
    const Outcome outcome = runProgram(argv, options);

    const std::string expected = expand(run.expectedOut);
    // What follows the prefix is the system's own error text, so just the start is compared, and
    // that the output ends its line. substr stops at the end of a shorter output, which then fails
    // the comparison.
    if (run.prefixOnly) {
        EXPECT_EQ(outcome.out.substr(0, expected.size()), expected);
        EXPECT_EQ(outcome.out.back(), '\n');
    } else {
        EXPECT_EQ(outcome.out, expected);
    }
    EXPECT_EQ(outcome.exitStatus, run.exitStatus);
    EXPECT_EQ(outcome.err, expand(standardErrorFor(run.name)));
    if (run.waits) {
        // The wait lasts three to four seconds, but the upper end is not tested, since start-up
        // and a busy machine add to the measured time.
        EXPECT_GE(outcome.seconds, 3.0);
        // The wait sleeps; a loop on the clock would burn the whole wait in CPU time.
        EXPECT_LT(outcome.cpuSeconds, 1.0);
    }
}

// The row's name becomes the last part of the test's name, as in
// Table/CommandLineRun.PrintsAndExitsAsTabled/Help, so it must be unique and free of spaces and
// dashes.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace reader_test
