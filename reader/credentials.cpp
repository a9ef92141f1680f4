#include "reader/credentials.h"

#include "cli/credential_line.h"
#include "cli/passphrase.h"
#include "cli/terminal_text.h"
#include "codec/preamble.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace reader {
namespace {

using cli::kCredentialSize;
using SecretLine = cli::SecretBuffer<kCredentialSize>;

constexpr const char* kUserNameFallback = "Please enter the username";
constexpr const char* kPasswordFallback = "Please enter the password";

bool isGiven(const char* text) {
    return text != nullptr && text[0] != '\0';
}

bool hasFlag(uint32_t flags, uint32_t mask) {
    return (flags & mask) != 0;
}

const char* labelOr(const MessageCatalogue& catalogue, MessageSlot slot, const char* fallback) {
    const char* label = catalogue.text(slot);
    return label[0] != '\0' ? label : fallback;
}

// One whole line from the input; of an over-long one the first 127 bytes.
bool readInputLine(const CredentialSources& sources, SecretLine& line) {
    std::fflush(sources.prompts); // the label must be visible before the read blocks
    return cli::readCredentialLine(sources.input, line, cli::LongLine::truncate) ==
           cli::LineStatus::ok;
}

void printReadFailure(const char* what, std::FILE* out) {
    const int error = errno;
    std::fprintf(out, "Could not get %s : %d %s\n", what, error, std::strerror(error));
}

// The password buffer holds the prompt first, then the passphrase.
bool readPasswordFromTerminal(const MessageCatalogue& catalogue, const CredentialSources& sources,
                              SecretLine& password) {
    const char* label = labelOr(catalogue, MessageSlot::passwordLabel, kPasswordFallback);
    std::snprintf(password.data(), kCredentialSize, "%s: ", label);
    cli::neutraliseTerminalControls(password.data()); // shown on the terminal, always
    SecretLine entered;
    std::fflush(sources.prompts);
    const cli::PassphraseReader terminal = &cli::readPassphrase; // cuts a long passphrase
    const cli::PassphraseReader read =
        sources.readPassphrase != nullptr ? sources.readPassphrase : terminal;
    const bool gotOne = read(password.c_str(), entered.array());
    const int error = errno;
    password.wipe();
    if (gotOne) {
        std::memcpy(password.data(), entered.data(), kCredentialSize - 1);
    }
    errno = error;
    return gotOne;
}

} // namespace

int obtainCredentials(MessageCatalogue& catalogue, uint32_t documentFlags,
                      const char* givenUserName, const char* givenPassword, bool passwordFromStdin,
                      Credentials& result, const CredentialSources& sources) {
    result.userName = givenUserName;
    result.password = givenPassword;
    const bool askNothing = hasFlag(documentFlags, codec::kFlagNoCredentials);
    const bool askUserName =
        !isGiven(givenUserName) && !askNothing && !hasFlag(documentFlags, codec::kFlagNoUserName);
    const bool askPassword = !isGiven(givenPassword) && !askNothing;
    if (!askUserName && !askPassword) {
        return 0;
    }

    applyPendingStrings(catalogue);
    const char* prompt = catalogue.text(MessageSlot::prompt);
    std::FILE* const out = sources.prompts;
    if (prompt[0] != '\0') {
        cli::printDocumentText(out, prompt);
        std::fputs("\n\n", out);
    }

    if (askUserName) {
        cli::printDocumentText(out,
                               labelOr(catalogue, MessageSlot::userNameLabel, kUserNameFallback));
        std::fputs(": ", out);
        if (!readInputLine(sources, result.userNameBuffer)) {
            printReadFailure("username", out);
            return 1;
        }
        result.userName = result.userNameBuffer.c_str();
    }

    if (askPassword) {
        const bool read = passwordFromStdin
                              ? readInputLine(sources, result.passwordBuffer)
                              : readPasswordFromTerminal(catalogue, sources, result.passwordBuffer);
        if (!read) {
            printReadFailure("password", out);
            return 1;
        }
        result.password = result.passwordBuffer.c_str();
    }
    return 0;
}

} // namespace reader
