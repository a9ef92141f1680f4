// The credentials a new document is keyed with: from the command line, or
// asked for. A user name is read as a line from standard input after a
// "Username: " prompt; a password either as a line from standard input
// ("-passwordfromstdin", no prompt) or twice from the terminal with echo off,
// the second time as a confirmation. Lines are read by cli's credential line
// reader: they lose their line end, and one longer than 127 bytes is refused,
// on the terminal as on standard input, read no further than
// cli::kLineReadBound bytes when no line feed comes. A "-passwordfromstdin" line typed at
// a terminal is read with echo off. A credential the plan gives an origin for
// (a file, a descriptor, the environment) is read from there, the user name
// before the password.
#pragma once

#include "cli/credential_sources.h"
#include "cli/secret_buffer.h"
#include "writer/document_plan.h"

#include <string>

namespace writer {

using cli::CredentialSources;

// Holds what was read; wiped when it goes.
class WriterCredentials {
public:
    WriterCredentials() = default;
    WriterCredentials(const WriterCredentials&) = delete;
    WriterCredentials& operator=(const WriterCredentials&) = delete;

    // Null stands for the empty text, as the key derivation takes it.
    const char* userName() const { return userName_; }
    const char* password() const { return password_; }

private:
    friend bool obtainWriterCredentials(const DocumentPlan&, WriterCredentials&, std::string&,
                                        const CredentialSources&);
    cli::SecretBuffer<cli::kCredentialSize> userBuffer_;
    cli::SecretBuffer<cli::kCredentialSize> passwordBuffer_;
    cli::SecretBuffer<cli::kCredentialSize> confirmBuffer_;
    const char* userName_ = nullptr;
    const char* password_ = nullptr;
};

// False with message when a read fails, a line or a passphrase is longer than
// 127 bytes, or the confirmation differs from the password; a failed origin
// is named in message with why, never with any byte of what it held.
bool obtainWriterCredentials(const DocumentPlan& plan, WriterCredentials& credentials,
                             std::string& message, const CredentialSources& sources = {});

} // namespace writer
