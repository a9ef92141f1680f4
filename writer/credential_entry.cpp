/*
 * Fills a WriterCredentials as the document plan directs: from the plan's own text, from an origin
 * such as a file or descriptor, from a line of input, or from a passphrase typed twice. The user
 * name is settled before the password, because both may be lines of the same input. What is read
 * stays in the object's buffers, and its pointers lead into them. The first failure ends the work
 * with false and a message.
 */
#include "writer/credential_entry.h"

#include "cli/credential_line.h"
#include "cli/passphrase.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace writer {
namespace {

static_assert(kMaxCredentialLength == cli::kMaxCredentialLength,
              "the plan and the line reader agree on the longest credential");

// Returns false whatever the status, so that a caller can write "ok or lineFailure(...)". Statuses
// other than tooLong are explained by errno, so this has to run right after the read, before
// another call can change it.
bool lineFailure(cli::LineStatus status, const char* what, std::string& message) {
    if (status == cli::LineStatus::tooLong) {
        message = std::string("The ") + what + " is longer than 127 bytes";
    } else {
        message = std::string("Could not get ") + what + " : " + std::to_string(errno) + " " +
                  std::strerror(errno);
    }
    return false;
}

bool readLine(const CredentialSources& sources, cli::SecretBuffer<cli::kCredentialSize>& line,
              const char* what, std::string& message) {
    const cli::LineStatus status =
        cli::readCredentialLine(sources.input, line, cli::LongLine::refuse);
    return status == cli::LineStatus::ok || lineFailure(status, what, message);
}

// The password line from the input; typed at a terminal, it is not shown.
bool readSecretLine(const CredentialSources& sources, cli::SecretBuffer<cli::kCredentialSize>& line,
                    std::string& message) {
    if (::isatty(sources.input) == 0) {
        return readLine(sources, line, "password", message);
    }
    const cli::LineStatus status =
        cli::readSilentCredentialLine(sources.input, line, cli::LongLine::refuse);
    return status == cli::LineStatus::ok || lineFailure(status, "password", message);
}

// credential is changed only on success and then points into buffer, which must outlive it.
bool readOrigin(const cli::SecretOrigin& origin, cli::SecretBuffer<cli::kCredentialSize>& buffer,
                const char*& credential, std::string& message) {
    std::string reason;
    if (!cli::readSecretOrigin(origin, buffer, reason)) {
        message = cli::describeOriginFailure(origin, reason);
        return false;
    }
    credential = buffer.c_str();
    return true;
}

// The writer refuses a passphrase it would have to cut, as it refuses such a line.
bool readRefusingLongLines(const char* prompt, char (&result)[cli::kCredentialSize]) {
    return cli::readPassphrase(prompt, result, cli::LongLine::refuse);
}

// The passphrase reader returns only true or false, so an overlong passphrase is told from other
// failures by EMSGSIZE in errno.
bool passphraseFailure(std::string& message) {
    if (errno == EMSGSIZE) {
        message = "The password is longer than 127 bytes";
    } else {
        message = std::string("Could not get password : ") + std::to_string(errno) + " " +
                  std::strerror(errno);
    }
    return false;
}

} // namespace

bool obtainWriterCredentials(const DocumentPlan& plan, WriterCredentials& credentials,
                             std::string& message, const CredentialSources& sources) {
    // These are borrowed pointers, not copies: the plan's text must live as long as credentials,
    // unless a read below replaces it.
    credentials.userName_ = plan.userName;
    credentials.password_ = plan.password;
    // The user name first, as when both are read from standard input.
    if (plan.userNameOrigin.given() &&
        !readOrigin(plan.userNameOrigin, credentials.userBuffer_, credentials.userName_, message)) {
        return false;
    }
    if (plan.askUserName) {
        std::fputs("Username: ", sources.prompts);
        // The prompt has no line end, so a buffered stream could hold it back while the read
        // waits.
        std::fflush(sources.prompts);
        if (!readLine(sources, credentials.userBuffer_, "username", message)) {
            return false;
        }
        credentials.userName_ = credentials.userBuffer_.c_str();
    }
    if (plan.passwordOrigin.given()) {
        return readOrigin(plan.passwordOrigin, credentials.passwordBuffer_, credentials.password_,
                          message);
    }
    // Nothing to ask for: the plan's password stands, and null means the empty one.
    if (!plan.askPassword) {
        return true;
    }
    if (plan.passwordFromStdin) {
        if (!readSecretLine(sources, credentials.passwordBuffer_, message)) {
            return false;
        }
        credentials.password_ = credentials.passwordBuffer_.c_str();
        return true;
    }
    const cli::PassphraseReader read =
        sources.readPassphrase != nullptr ? sources.readPassphrase : &readRefusingLongLines;
    // A failed first read skips the confirmation. If only the second fails, the first buffer
    // already holds the password, hence the wipe.
    if (!read("Password: ", credentials.passwordBuffer_.array()) ||
        !read("Confirm password: ", credentials.confirmBuffer_.array())) {
        credentials.passwordBuffer_.wipe();
        return passphraseFailure(message);
    }
    const bool same =
        std::strcmp(credentials.passwordBuffer_.c_str(), credentials.confirmBuffer_.c_str()) == 0;
    // Wiped as soon as it is compared, so neither a match nor a mismatch leaves the second copy
    // behind.
    credentials.confirmBuffer_.wipe();
    if (!same) {
        message = "The passwords do not match";
        return false;
    }
    credentials.password_ = credentials.passwordBuffer_.c_str();
    return true;
}

} // namespace writer
