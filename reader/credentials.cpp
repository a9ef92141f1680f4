#include "reader/credentials.h"

#include "codec/preamble.h"
#include "reader/passphrase.h"
#include "reader/terminal_text.h"
#include "security/common/secure_wipe.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace reader {
namespace {

constexpr size_t kCredentialSize = 128;
constexpr const char* kUserNameFallback = "Please enter the username";
constexpr const char* kPasswordFallback = "Please enter the password";

// A credential read at run time lives here until the program wipes it.
char userNameBuffer[kCredentialSize];
char passwordBuffer[kCredentialSize];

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

void dropLineEnd(char* line) {
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        line[--length] = '\0';
        if (length > 0 && line[length - 1] == '\r') {
            line[--length] = '\0';
        }
    }
}

// One line of at most 127 characters into buffer; false when nothing was read.
bool readInputLine(std::FILE* input, char* buffer) {
    std::fflush(stdout); // the label must be visible before the read blocks
    if (std::fgets(buffer, kCredentialSize, input) == nullptr) {
        return false;
    }
    buffer[kCredentialSize - 1] = '\0';
    dropLineEnd(buffer);
    return true;
}

void printReadFailure(const char* what) {
    const int error = errno;
    std::printf("Could not get %s : %d %s\n", what, error, std::strerror(error));
}

bool readPasswordFromTerminal(const MessageCatalogue& catalogue, const CredentialSources& sources) {
    const char* label = labelOr(catalogue, MessageSlot::passwordLabel, kPasswordFallback);
    std::snprintf(passwordBuffer, kCredentialSize, "%s: ", label);
    neutraliseTerminalControls(passwordBuffer); // shown on the terminal, always
    char entered[kPassphraseSize];
    std::fflush(stdout);
    const bool read = sources.readPassphrase != nullptr
                          ? sources.readPassphrase(passwordBuffer, entered)
                          : readPassphrase(passwordBuffer, entered);
    const int error = errno;
    security::secureWipe(passwordBuffer, sizeof passwordBuffer);
    if (read) {
        std::memcpy(passwordBuffer, entered, kCredentialSize);
        passwordBuffer[kCredentialSize - 1] = '\0';
    }
    security::secureWipe(entered, sizeof entered);
    errno = error;
    return read;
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
    if (prompt[0] != '\0') {
        printDocumentText(stdout, prompt);
        std::fputs("\n\n", stdout);
    }

    if (askUserName) {
        printDocumentText(stdout, labelOr(catalogue, MessageSlot::userNameLabel, kUserNameFallback));
        std::fputs(": ", stdout);
        if (!readInputLine(sources.input, userNameBuffer)) {
            printReadFailure("username");
            return 1;
        }
        result.userName = userNameBuffer;
    }

    if (askPassword) {
        const bool read = passwordFromStdin ? readInputLine(sources.input, passwordBuffer)
                                            : readPasswordFromTerminal(catalogue, sources);
        if (!read) {
            printReadFailure("password");
            return 1;
        }
        result.password = passwordBuffer;
    }
    return 0;
}

void wipeCredentialBuffers() {
    security::secureWipe(userNameBuffer, sizeof userNameBuffer);
    security::secureWipe(passwordBuffer, sizeof passwordBuffer);
}

} // namespace reader
