// Credential entry: lines from standard input, the terminal's passphrase
// asked twice, and the refusals when a read fails or the two differ.
#include "writer/credential_entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <stdio_ext.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace writer_test {
namespace {

// Scripted answers for fakePassphrase, taken from the front. It is a plain function without state
// of its own, so answers and recorded prompts live in globals that SetUp clears for each test.
std::deque<const char*> passphrases; // null: the read fails
std::vector<std::string> passphrasePrompts;

bool fakePassphrase(const char* prompt, char (&result)[cli::kCredentialSize]) {
    // Recorded before the outcome is decided, so failed reads show up too.
    passphrasePrompts.push_back(prompt);
    std::memset(result, 0, sizeof result);
    // A null answer is not popped, so later calls keep failing as well.
    if (passphrases.empty() || passphrases.front() == nullptr) {
        return false;
    }
    // Copies at most size - 1 characters; the memset above guarantees the terminating zero when an
    // answer is cut.
    std::strncpy(result, passphrases.front(), sizeof result - 1);
    passphrases.pop_front();
    return true;
}

class CredentialEntry : public testing::Test {
protected:
    void SetUp() override {
        passphrases.clear();
        passphrasePrompts.clear();
    }
    void TearDown() override {
        if (input_ != nullptr) {
            std::fclose(input_);
        }
        if (prompts_ != nullptr) {
            std::fclose(prompts_);
        }
        // The memory stream's buffer belongs to the caller and may be freed only after fclose,
        // which can still update it.
        std::free(promptText_);
    }

    // Lines are read from a descriptor: a temporary file holding the text.
    writer::CredentialSources sources(const std::string& stdinText) {
        input_ = std::tmpfile();
        std::fwrite(stdinText.data(), 1, stdinText.size(), input_);
        // Besides moving to the start, this flushes the text to the file. The code under test
        // reads the descriptor directly and would not see bytes still in the stdio buffer.
        std::rewind(input_);
        prompts_ = open_memstream(&promptText_, &promptSize_);
        return {::fileno(input_), prompts_, &fakePassphrase};
    }

    std::string prompts() {
        // open_memstream brings the text pointer and size up to date only on a flush or close.
        std::fflush(prompts_);
        return std::string(promptText_, promptSize_);
    }

    static writer::DocumentPlan askBoth(bool fromStdin) {
        writer::DocumentPlan plan;
        plan.askUserName = true;
        plan.askPassword = true;
        plan.passwordFromStdin = fromStdin;
        return plan;
    }

    std::FILE* input_ = nullptr;
    std::FILE* prompts_ = nullptr;
    char* promptText_ = nullptr;
    size_t promptSize_ = 0;
};

TEST_F(CredentialEntry, StandardInputGivesUserNameThenPassword) {
    writer::WriterCredentials credentials;
    std::string message;
    // The user name line ends in \r\n and the password line in \n; neither ending may remain in
    // the results, while the space inside the password must.
    ASSERT_TRUE(writer::obtainWriterCredentials(askBoth(true), credentials, message,
                                                sources("Bob\r\ntop secret\n")))
        << message;
    EXPECT_STREQ(credentials.userName(), "Bob");
    EXPECT_STREQ(credentials.password(), "top secret");
    // No password prompt appears when the password comes from standard input.
    EXPECT_EQ(prompts(), "Username: ");
    EXPECT_TRUE(passphrasePrompts.empty());
}

TEST_F(CredentialEntry, TerminalPasswordIsConfirmed) {
    passphrases = {"pw1", "pw1"};
    writer::WriterCredentials credentials;
    std::string message;
    ASSERT_TRUE(
        writer::obtainWriterCredentials(askBoth(false), credentials, message, sources("Bob\n")))
        << message;
    EXPECT_STREQ(credentials.password(), "pw1");
    // Both password prompts go through the passphrase function; the user name still comes from the
    // input line.
    EXPECT_EQ(passphrasePrompts, (std::vector<std::string>{"Password: ", "Confirm password: "}));
}

TEST_F(CredentialEntry, Refusals) {
    struct Case {
        const char* label;
        std::string input;
        std::deque<const char*> passphrases;
        bool fromStdin;
        const char* message;
    };
    // The long names probe the 127-byte limit: 128 is the first length refused. In the last two
    // rows the line is present but too long, which must give a different message from a missing
    // line.
    const Case cases[] = {
        {"confirmation differs", "u\n", {"pw1", "pw2"}, false, "The passwords do not match"},
        {"terminal fails", "u\n", {nullptr}, false, "Could not get password"},
        {"no user name line", "", {}, false, "Could not get username"},
        {"no password line", "u\n", {}, true, "Could not get password"},
        {"user name too long", std::string(128, 'u') + "\n", {}, true, "longer than 127 bytes"},
        {"password too long",
         "u\n" + std::string(200, 'p') + "\n",
         {},
         true,
         "longer than 127 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one fixture object, so the previous case's streams are closed here; on
        // the first pass the pointers are null and nothing happens. They are then nulled so that
        // nothing is closed or freed twice, and gtest's own TearDown handles the last case.
        TearDown();
        input_ = prompts_ = nullptr;
        promptText_ = nullptr;
        passphrases = c.passphrases;
        writer::WriterCredentials credentials;
        std::string message;
        EXPECT_FALSE(writer::obtainWriterCredentials(askBoth(c.fromStdin), credentials, message,
                                                     sources(c.input)));
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(CredentialEntry, GivenOrUnneededCredentialsReadNothing) {
    writer::DocumentPlan plan;
    plan.userName = "given";
    writer::WriterCredentials credentials;
    std::string message;
    ASSERT_TRUE(writer::obtainWriterCredentials(plan, credentials, message, sources("")));
    EXPECT_STREQ(credentials.userName(), "given");
    // A password that was not asked for stays null rather than becoming an empty string.
    EXPECT_EQ(credentials.password(), nullptr);
    EXPECT_EQ(prompts(), "");
    EXPECT_TRUE(passphrasePrompts.empty());
}

// With the default sources the lines come from standard input through
// read(2): stdio holds no buffer of it, and nothing past the two lines is read.
TEST(CredentialEntryStdin, StandardInputIsNotReadThroughStdio) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const std::string text = "Bob\ntop secret\nnot a credential\n";
    // The short text fits in the pipe's buffer, so the write completes before anyone reads. The
    // write end is closed before the fork, so the child holds no copy of it and would see end of
    // file after the text.
    ASSERT_EQ(::write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(input[1]);
    // Empties the output buffers so that the child does not inherit pending text.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, as gtest failures recorded there would not reach
    // the parent: 2 for wrong or missing credentials, 3 for a stdio buffer on stdin, 4 for wrong
    // remaining input. _exit skips the parent's inherited exit handlers.
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        std::FILE* prompts = std::fopen("/dev/null", "w");
        writer::DocumentPlan plan;
        plan.askUserName = true;
        plan.askPassword = true;
        plan.passwordFromStdin = true;
        writer::CredentialSources sources;
        sources.prompts = prompts;
        writer::WriterCredentials credentials;
        std::string message;
        if (!writer::obtainWriterCredentials(plan, credentials, message, sources) ||
            std::strcmp(credentials.password(), "top secret") != 0) {
            ::_exit(2);
        }
        // glibc allocates the buffer at the first stdio read, so size 0 shows that stdin was not
        // read that way.
        if (__fbufsize(stdin) != 0) {
            ::_exit(3);
        }
        char rest[64] = {};
        // The third line must still be in the pipe, which shows that reading stopped exactly at
        // the end of the password line. One byte of the zeroed array is held back as terminator.
        const ssize_t got = ::read(STDIN_FILENO, rest, sizeof rest - 1);
        ::_exit(got > 0 && std::string(rest) == "not a credential\n" ? 0 : 4);
    }
    ::close(input[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has meaning only after a normal exit, so a child killed by a signal fails here
    // first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace writer_test
