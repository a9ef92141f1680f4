#include "reader/credentials.h"

#include "cli/credential_line.h"
#include "cli/passphrase.h"
#include "cli/terminal_text.h"
#include "codec/preamble.h"

#include <cerrno>
#include <cstring>
#include <string>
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

// The text is indexed without a null test, so text() must return a string for the slot; an empty
// one selects the fallback.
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

// The password line from the input; typed at a terminal, it is not shown.
bool readSecretInputLine(const CredentialSources& sources, SecretLine& line) {
    // isatty gives 0 for a pipe or a file, where there is no echo to turn off, so the plain line
    // reader serves.
    if (::isatty(sources.input) == 0) {
        return readInputLine(sources, line);
    }
    std::fflush(sources.prompts);
    return cli::readSilentCredentialLine(sources.input, line, cli::LongLine::truncate) ==
           cli::LineStatus::ok;
}

// On success credential points into line, which must then stay alive and unwiped while the
// credential is in use; on failure credential keeps its earlier value.
bool readOrigin(const cli::SecretOrigin& origin, SecretLine& line, const char*& credential) {
    std::string reason;
    if (!cli::readSecretOrigin(origin, line, reason)) {
        std::fprintf(stderr, "tesmera-readerc: %s\n",
                     cli::describeOriginFailure(origin, reason).c_str());
        return false;
    }
    credential = line.c_str();
    return true;
}

// Tests for null rather than emptiness, so an option present with an empty value still selects its
// kind. The first match wins: a file would hide a descriptor or a variable, but the parser lets at
// most one through.
cli::SecretOrigin originOf(const char* file, const char* fd, const char* env,
                           const char* fileOption, const char* fdOption, const char* envOption) {
    if (file != nullptr) {
        return {cli::SecretOriginKind::file, fileOption, file};
    }
    if (fd != nullptr) {
        return {cli::SecretOriginKind::descriptor, fdOption, fd};
    }
    if (env != nullptr) {
        return {cli::SecretOriginKind::environment, envOption, env};
    }
    return {};
}

void printReadFailure(const char* what, std::FILE* out) {
    // Read into a local once, so the number and the text describe the same error even if strerror
    // changes errno.
    const int error = errno;
    std::fprintf(out, "Could not get %s : %d %s\n", what, error, std::strerror(error));
}

// The password buffer holds the prompt first, then the passphrase.
bool readPasswordFromTerminal(const MessageCatalogue& catalogue, const CredentialSources& sources,
                              SecretLine& password) {
    const char* label = labelOr(catalogue, MessageSlot::passwordLabel, kPasswordFallback);
    // snprintf cuts the prompt to the buffer, terminator included, so a very long label loses its
    // end and the ": ".
    std::snprintf(password.data(), kCredentialSize, "%s: ", label);
    cli::neutraliseTerminalControls(password.data()); // shown on the terminal, always
    SecretLine entered;
    std::fflush(sources.prompts);
    const cli::PassphraseReader terminal = &cli::readPassphrase; // cuts a long passphrase
    const cli::PassphraseReader read =
        sources.readPassphrase != nullptr ? sources.readPassphrase : terminal;
    const bool gotOne = read(password.c_str(), entered.array());
    // Wiping and copying may change errno, which the caller prints through printReadFailure, so it
    // is kept here and put back before returning.
    const int error = errno;
    password.wipe();
    if (gotOne) {
        std::memcpy(password.data(), entered.data(), kCredentialSize - 1);
    }
    errno = error;
    return gotOne;
}

} // namespace

CredentialOrigins credentialOrigins(const CommandLineOptions& options) {
    return {originOf(options.userNameFile, options.userNameFd, options.userNameEnv, "-usernamefile",
                     "-usernamefd", "-usernameenv"),
            originOf(options.passwordFile, options.passwordFd, options.passwordEnv, "-passwordfile",
                     "-passwordfd", "-passwordenv")};
}

int obtainCredentials(MessageCatalogue& catalogue, uint32_t documentFlags,
                      const char* givenUserName, const char* givenPassword, bool passwordFromStdin,
                      Credentials& result, const CredentialSources& sources,
                      const CredentialOrigins& origins) {
    result.userName = givenUserName;
    result.password = givenPassword;
    const bool askNothing = hasFlag(documentFlags, codec::kFlagNoCredentials);
    const bool userNameGiven = isGiven(givenUserName) || origins.userName.given();
    const bool passwordGiven = isGiven(givenPassword) || origins.password.given();
    const bool askUserName =
        !userNameGiven && !askNothing && !hasFlag(documentFlags, codec::kFlagNoUserName);
    const bool askPassword = !passwordGiven && !askNothing;
    const bool readAny = origins.userName.given() || origins.password.given();
    if (!askUserName && !askPassword && !readAny) {
        return 0;
    }

    const bool readsInput = askUserName || (askPassword && passwordFromStdin);
    if (readsInput && sources.inputHoldsDocument) {
        std::fprintf(stderr,
                     "tesmera-readerc: standard input holds the document, so the %s cannot be "
                     "read from it: give it another way\n",
                     askUserName ? "user name" : "password");
        return 1;
    }

    std::FILE* const out = sources.prompts;
    if (askUserName || askPassword) {
        applyPendingStrings(catalogue);
        const char* prompt = catalogue.text(MessageSlot::prompt);
        if (prompt[0] != '\0') {
            cli::printDocumentText(out, prompt);
            std::fputs("\n\n", out);
        }
    }

    if (origins.userName.given() &&
        !readOrigin(origins.userName, result.userNameBuffer, result.userName)) {
        return 1;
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

    if (origins.password.given() &&
        !readOrigin(origins.password, result.passwordBuffer, result.password)) {
        return 1;
    }
    if (askPassword) {
        const bool read = passwordFromStdin
                              ? readSecretInputLine(sources, result.passwordBuffer)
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
