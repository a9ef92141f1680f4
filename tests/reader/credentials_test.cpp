// Credential entry: which credential is asked for under which flags, the exact
// prompts on standard output and on the terminal, and the terminal's echo.
#include "reader/credentials.h"

#include "process_capture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdio_ext.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

using reader_test::Outcome;
using reader_test::runInChild;
using reader_test::RunOptions;
using reader_test::TerminalChild;

constexpr uint32_t kNoCredentials = 0x80000000u;
constexpr uint32_t kNoUserName = 0x10000000u;

std::string passphrasePrompt; // what the substitute passphrase reader was asked with

bool fakePassphrase(const char* prompt, char (&result)[128]) {
    passphrasePrompt = prompt;
    std::strcpy(result, "from-terminal");
    return true;
}

void addString(reader::MessageCatalogue& catalogue, const char* name, const std::string& text) {
    codec::DocumentString* entry = catalogue.strings().prepareEntry();
    std::strncpy(entry->name, name, sizeof entry->name - 1);
    entry->value = static_cast<uint8_t*>(std::malloc(text.size() + 1));
    std::memcpy(entry->value, text.c_str(), text.size() + 1);
    entry->length = static_cast<uint32_t>(text.size());
    entry->owned = true;
    catalogue.strings().commit();
    catalogue.strings().setPending(true);
}

std::string describe(const char* text) {
    return text == nullptr ? "(absent)" : "[" + std::string(text) + "]";
}

struct FlagCase {
    const char* name;
    uint32_t flags;
    const char* userName; // given on the command line
    const char* password;
    bool passwordFromStdin;
    std::string prompt;        // the document's Prompt string ("" for none)
    std::string userNameLabel; // "-" for the default label
    std::string passwordLabel;
    std::string input;
    // Expected:
    std::string out;
    std::string result; // "user password terminal-prompt" as the child reports it
    int status;
};

const FlagCase kFlagCases[] = {
    {"NothingAskedUnderBit31", kNoCredentials, nullptr, nullptr, false, "Read this", "-", "-", "",
     "", "(absent) (absent) ", 0},
    {"Bit31KeepsEmptyTexts", kNoCredentials, "", "", false, "", "-", "-", "", "", "[] [] ", 0},
    {"Bit28AsksOnlyThePassword", kNoUserName, nullptr, nullptr, false, "Read this", "-", "-", "",
     "Read this\n\n", "(absent) [from-terminal] Password: ", 0},
    {"GivenUserNameAsksPasswordAfterPrompt", 0, "bob", nullptr, false, "Read this", "-", "-", "",
     "Read this\n\n", "[bob] [from-terminal] Password: ", 0},
    {"EmptyPasswordIsAsked", 0, "bob", "", false, "", "-", "-", "", "",
     "[bob] [from-terminal] Password: ", 0},
    {"BothGivenAsksNothing", 0, "bob", "pw", false, "Read this", "-", "-", "", "", "[bob] [pw] ",
     0},
    {"BothFromInputWithoutLineEnds", 0, nullptr, nullptr, true, "", "-", "-", "alice\r\nsecret\n",
     "Username: ", "[alice] [secret] ", 0},
    {"LastLineWithoutLineEnd", 0, nullptr, nullptr, true, "", "-", "-", "alice\nsecret",
     "Username: ", "[alice] [secret] ", 0},
    // A whole line is one credential: of a long one the first 127 bytes, and
    // its rest never becomes the password.
    {"LongUserNameLineIsCutAndConsumedWhole", 0, nullptr, nullptr, true, "", "-", "-",
     std::string(127, 'u') + "xyz\r\npw\n", "Username: ", "[" + std::string(127, 'u') + "] [pw] ",
     0},
    {"LineEndsAtThe127ByteEdge", 0, nullptr, nullptr, true, "", "-", "-",
     std::string(127, 'u') + "\r\n" + std::string(126, 'p') + "\r\n",
     "Username: ", "[" + std::string(127, 'u') + "] [" + std::string(126, 'p') + "] ", 0},
    {"EmptyLabelsFallBack", 0, nullptr, nullptr, false, "", "", "", "alice\n",
     "Please enter the username: ", "[alice] [from-terminal] Please enter the password: ", 0},
    {"DocumentLabels", 0, nullptr, nullptr, false, "", "Account", "PIN", "alice\n",
     "Account: ", "[alice] [from-terminal] PIN: ", 0},
    {"LongPasswordLabelIsCut", 0, "bob", nullptr, false, "", "-", std::string(200, 'p'), "", "",
     "[bob] [from-terminal] " + std::string(127, 'p'), 0},
    // Through a pipe the front end gets the document's texts byte for byte;
    // the password label goes to the terminal and is neutralised even so.
    {"DocumentTextsByteExactOnAPipe", 0, nullptr, nullptr, false,
     "Look\x1b[2J\x7f\xc3\xa9\tnow\nhere", "Acc\x1b[1mount", "PIN\x1b[1m\x01", "alice\n",
     "Look\x1b[2J\x7f\xc3\xa9\tnow\nhere\n\nAcc\x1b[1mount: ", "[alice] [from-terminal] PIN?[1m?: ",
     0},
    {"UserNameAtEndOfInput", 0, nullptr, "pw", false, "", "-", "-", "",
     "Username: Could not get username : ", "", 1},
    {"PasswordAtEndOfInput", 0, "bob", nullptr, true, "", "-", "-", "",
     "Could not get password : ", "", 1},
};

void PrintTo(const FlagCase& row, std::ostream* out) {
    *out << row.name;
}

class ObtainCredentials : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ObtainCredentials, AsksWhatTheFlagsRequire) {
    const FlagCase& row = GetParam();
    RunOptions options;
    options.input = row.input;
    const Outcome outcome = runInChild(
        [&] {
            reader::MessageCatalogue catalogue;
            reader::fillDefaultMessages(catalogue);
            if (!row.prompt.empty()) {
                addString(catalogue, "Prompt", row.prompt);
            }
            if (row.userNameLabel != "-") {
                addString(catalogue, "UserNameLabel", row.userNameLabel);
            }
            if (row.passwordLabel != "-") {
                addString(catalogue, "PasswordLabel", row.passwordLabel);
            }
            reader::Credentials credentials;
            reader::CredentialSources sources;
            sources.readPassphrase = fakePassphrase;
            const int result =
                reader::obtainCredentials(catalogue, row.flags, row.userName, row.password,
                                          row.passwordFromStdin, credentials, sources);
            if (result == 0) {
                std::fprintf(stderr, "%s %s %s", describe(credentials.userName).c_str(),
                             describe(credentials.password).c_str(), passphrasePrompt.c_str());
            }
            return result;
        },
        options);
    EXPECT_EQ(outcome.exitStatus, row.status);
    EXPECT_EQ(outcome.err, row.result);
    if (row.status == 0) {
        EXPECT_EQ(outcome.out, row.out);
    } else {
        EXPECT_EQ(outcome.out.substr(0, row.out.size()), row.out);
        EXPECT_EQ(outcome.out.back(), '\n');
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, ObtainCredentials, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The credentials read at run time live in the Credentials object; once it
// is gone, its storage holds no byte of them.
TEST(CredentialBuffers, DestructionLeavesOnlyZeroBytes) {
    RunOptions options;
    options.input = std::string(126, 'u') + "\n" + std::string(127, 'p');
    const Outcome outcome = runInChild(
        [] {
            reader::MessageCatalogue catalogue;
            reader::fillDefaultMessages(catalogue);
            alignas(reader::Credentials) unsigned char storage[sizeof(reader::Credentials)];
            auto* credentials = new (storage) reader::Credentials;
            if (reader::obtainCredentials(catalogue, 0, nullptr, nullptr, true, *credentials) !=
                    0 ||
                std::string(credentials->userName) != std::string(126, 'u') ||
                std::string(credentials->password) != std::string(127, 'p')) {
                return 2;
            }
            const unsigned char* buffers[] = {
                reinterpret_cast<const unsigned char*>(credentials->userName),
                reinterpret_cast<const unsigned char*>(credentials->password)};
            credentials->~Credentials();
            for (const unsigned char* buffer : buffers) {
                const volatile unsigned char* bytes = buffer;
                for (size_t i = 0; i < cli::kCredentialSize; ++i) {
                    if (bytes[i] != 0) {
                        return 3;
                    }
                }
            }
            return 0;
        },
        options);
    EXPECT_EQ(outcome.exitStatus, 0);
}

// Lines from standard input are read with read(2) into the credential
// buffers: stdio never gets a buffer full of the input (which nobody wipes),
// and what follows the lines the reader needed stays unread.
TEST(CredentialBuffers, StandardInputIsNotReadThroughStdio) {
    RunOptions options;
    options.input = "alice\nsecret\nnot a credential\n";
    const Outcome outcome = runInChild(
        [] {
            reader::MessageCatalogue catalogue;
            reader::fillDefaultMessages(catalogue);
            reader::Credentials credentials;
            if (reader::obtainCredentials(catalogue, 0, nullptr, nullptr, true, credentials) != 0 ||
                std::string(credentials.password) != "secret") {
                return 2;
            }
            if (__fbufsize(stdin) != 0) {
                return 3;
            }
            char rest[64] = {};
            const ssize_t got = ::read(STDIN_FILENO, rest, sizeof rest - 1);
            return got > 0 && std::string(rest) == "not a credential\n" ? 0 : 4;
        },
        options);
    EXPECT_EQ(outcome.exitStatus, 0);
}

// The child's side of the terminal tests: obtain the credentials with the
// real terminal reader, then report them and the echo setting on stdout.
int obtainOnTerminal(const char* userName) {
    reader::MessageCatalogue catalogue;
    reader::fillDefaultMessages(catalogue);
    reader::Credentials credentials;
    const int result =
        reader::obtainCredentials(catalogue, 0, userName, nullptr, false, credentials);
    if (result != 0) {
        return result;
    }
    struct termios settings;
    ::tcgetattr(STDIN_FILENO, &settings);
    std::printf("[%s|%s|echo=%d]", credentials.userName, credentials.password,
                (settings.c_lflag & ECHO) != 0);
    return 0;
}

TEST(PassphraseOnTerminal, PromptsOnTheTerminalWithEchoOff) {
    TerminalChild child([] { return obtainOnTerminal("bob"); });
    ASSERT_TRUE(child.waitForTerminal("Password: "));
    EXPECT_FALSE(child.echoEnabled());
    child.type("s3cret\n");
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "[bob|s3cret|echo=1]");
    EXPECT_EQ(child.terminalOutput().find("s3cret"), std::string::npos);
}

TEST(PassphraseOnTerminal, UserNameFromInputThenPasswordFromTerminal) {
    TerminalChild child([] { return obtainOnTerminal(nullptr); });
    child.type("alice\n");
    ASSERT_TRUE(child.waitForTerminal("Password: "));
    child.type("pw\n");
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.out, "Username: [alice|pw|echo=1]");
    EXPECT_EQ(child.terminalOutput().find("pw\r"), std::string::npos);
}

TEST(PassphraseOnTerminal, LongPassphraseKeepsItsFirst127Characters) {
    TerminalChild child([] { return obtainOnTerminal("bob"); });
    ASSERT_TRUE(child.waitForTerminal("Password: "));
    // Canonical input takes at most 4095 characters per line; 200 is well inside.
    child.type(std::string(127, 'a') + std::string(73, 'b') + "\n");
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.out, "[bob|" + std::string(127, 'a') + "|echo=1]");
}

TEST(PassphraseOnTerminal, InterruptRestoresEchoAndEndsTheProcess) {
    TerminalChild child([] { return obtainOnTerminal("bob"); });
    ASSERT_TRUE(child.waitForTerminal("Password: "));
    ASSERT_FALSE(child.echoEnabled());
    child.type("par"); // half a passphrase, then the interrupt character
    child.type(std::string(1, '\x03'));
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.signal, SIGINT);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(child.echoEnabled());
}

// Every signal that ends the process by default gives the terminal its echo
// back first, then ends the process as it would have.
TEST(PassphraseOnTerminal, TerminationRestoresEcho) {
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                             SIGABRT, SIGPIPE, SIGVTALRM, SIGPROF, SIGRTMIN + 1}) {
        TerminalChild child([] {
            const struct rlimit noCore = {0, 0}; // some of these signals dump core
            ::setrlimit(RLIMIT_CORE, &noCore);
            return obtainOnTerminal("bob");
        });
        ASSERT_TRUE(child.waitForTerminal("Password: ")) << signal;
        child.sendSignal(signal);
        const Outcome outcome = child.finish();
        EXPECT_EQ(outcome.signal, signal);
        EXPECT_TRUE(child.echoEnabled()) << signal;
    }
}

TEST(PassphraseOnTerminal, StopRequestRestoresEchoThenAsksAgain) {
    TerminalChild child([] { return obtainOnTerminal("bob"); });
    ASSERT_TRUE(child.waitForTerminal("Password: "));
    // The child leads its own session, so the stop is discarded by the system
    // and the reader simply asks again, echo off once more.
    child.sendSignal(SIGTSTP);
    ASSERT_TRUE(child.waitForTerminal("Password: \r\nPassword: ")) << child.terminalOutput();
    EXPECT_FALSE(child.echoEnabled());
    child.type("again\n");
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.out, "[bob|again|echo=1]");
}

TEST(PassphraseOnTerminal, EndOfInputOnTheTerminalIsAFailedRead) {
    TerminalChild child([] { return obtainOnTerminal("bob"); });
    ASSERT_TRUE(child.waitForTerminal("Password: "));
    child.type(std::string(1, '\x04')); // end of input at the start of the line
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out.substr(0, 25), "Could not get password : ");
    EXPECT_TRUE(child.echoEnabled());
}

TEST(PassphraseOnTerminal, DocumentTextsAreNeutralisedOnTheTerminal) {
    TerminalChild child([] {
        ::dup2(STDIN_FILENO, STDOUT_FILENO); // standard output is the terminal too
        reader::MessageCatalogue catalogue;
        reader::fillDefaultMessages(catalogue);
        addString(catalogue, "Prompt", "Look\x1b[2J\x7f\xc3\xa9\tnow\nhere");
        addString(catalogue, "UserNameLabel", "Acc\x1b]0;title\x07ount");
        addString(catalogue, "PasswordLabel", "PIN\x1b[8m");
        reader::Credentials credentials;
        const int result =
            reader::obtainCredentials(catalogue, 0, nullptr, nullptr, false, credentials);
        std::printf("[%s|%s]", credentials.userName, credentials.password);
        std::fflush(stdout);
        return result;
    });
    ASSERT_TRUE(child.waitForTerminal("Acc?]0;title?ount: ")) << child.terminalOutput();
    child.type("alice\n");
    ASSERT_TRUE(child.waitForTerminal("PIN?[8m: ")) << child.terminalOutput();
    child.type("pw\n");
    ASSERT_TRUE(child.waitForTerminal("[alice|pw]")) << child.terminalOutput();
    const Outcome outcome = child.finish();
    EXPECT_EQ(outcome.exitStatus, 0);
    const std::string& shown = child.terminalOutput();
    // The terminal turns each line feed into a carriage return and line feed.
    EXPECT_NE(shown.find("Look?[2J?\xc3\xa9\tnow\r\nhere\r\n\r\nAcc?]0;title?ount: "),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.find('\x07'), std::string::npos);
}

TEST(PassphraseWithoutTerminal, FailsWithTheSystemError) {
    RunOptions options;
    options.newSession = true;
    const Outcome outcome = runInChild([] { return obtainOnTerminal("bob"); }, options);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "Could not get password : 6 No such device or address\n");
}

} // namespace
