#include "writer/credential_entry.h"

#include "security/common/secure_wipe.h"

#include <cerrno>
#include <cstring>

namespace writer {
namespace {

enum class LineRead { ok, ended, tooLong };

// One line into result (at most 127 bytes once the line end is gone); the
// rest of an over-long line is consumed so it cannot become the next answer.
LineRead readLine(std::FILE* input, char (&result)[reader::kPassphraseSize]) {
    char line[reader::kPassphraseSize + 2] = {};
    if (std::fgets(line, sizeof line, input) == nullptr) {
        return LineRead::ended;
    }
    size_t length = std::strlen(line);
    const bool complete = length > 0 && line[length - 1] == '\n';
    if (!complete && !std::feof(input)) {
        int c;
        while ((c = std::fgetc(input)) != EOF && c != '\n') {
        }
        security::secureWipe(line, sizeof line);
        return LineRead::tooLong;
    }
    if (complete) {
        line[--length] = '\0';
    }
    if (length > 0 && line[length - 1] == '\r') {
        line[--length] = '\0';
    }
    const LineRead outcome = length > kMaxCredentialLength ? LineRead::tooLong : LineRead::ok;
    if (outcome == LineRead::ok) {
        std::memcpy(result, line, length + 1);
    }
    security::secureWipe(line, sizeof line);
    return outcome;
}

bool lineFailure(LineRead outcome, const char* what, std::string& message) {
    if (outcome == LineRead::tooLong) {
        message = std::string("The ") + what + " is longer than 127 bytes";
    } else {
        message = std::string("Could not get ") + what + " : " + std::to_string(errno) + " " +
                  std::strerror(errno);
    }
    return false;
}

} // namespace

WriterCredentials::~WriterCredentials() {
    security::secureWipe(userBuffer_, sizeof userBuffer_);
    security::secureWipe(passwordBuffer_, sizeof passwordBuffer_);
    security::secureWipe(confirmBuffer_, sizeof confirmBuffer_);
}

bool obtainWriterCredentials(const DocumentPlan& plan, WriterCredentials& credentials,
                             std::string& message, const CredentialSources& sources) {
    credentials.userName_ = plan.userName;
    credentials.password_ = plan.password;
    if (plan.askUserName) {
        std::fputs("Username: ", sources.prompts);
        std::fflush(sources.prompts);
        const LineRead outcome = readLine(sources.input, credentials.userBuffer_);
        if (outcome != LineRead::ok) {
            return lineFailure(outcome, "username", message);
        }
        credentials.userName_ = credentials.userBuffer_;
    }
    if (!plan.askPassword) {
        return true;
    }
    if (plan.passwordFromStdin) {
        const LineRead outcome = readLine(sources.input, credentials.passwordBuffer_);
        if (outcome != LineRead::ok) {
            return lineFailure(outcome, "password", message);
        }
        credentials.password_ = credentials.passwordBuffer_;
        return true;
    }
    auto* const read = sources.readPassphrase != nullptr ? sources.readPassphrase
                                                         : &reader::readPassphrase;
    if (!read("Password: ", credentials.passwordBuffer_) ||
        !read("Confirm password: ", credentials.confirmBuffer_)) {
        message = std::string("Could not get password : ") + std::to_string(errno) + " " +
                  std::strerror(errno);
        return false;
    }
    const bool same =
        std::strcmp(credentials.passwordBuffer_, credentials.confirmBuffer_) == 0;
    security::secureWipe(credentials.confirmBuffer_, sizeof credentials.confirmBuffer_);
    if (!same) {
        message = "The passwords do not match";
        return false;
    }
    credentials.password_ = credentials.passwordBuffer_;
    return true;
}

} // namespace writer
