// A credential given by where it can be read rather than by its text, so it
// never appears in the argument vector (which every user can see): the first
// line of a file, a line from an open descriptor, or the value of an
// environment variable.
#pragma once

#include "cli/credential_size.h"
#include "cli/secret_buffer.h"

#include <string>

namespace cli {

enum class SecretOriginKind {
    none,        // not given this way
    file,        // value: a path; its first line, line end removed
    descriptor,  // value: a descriptor number; one line read from it
    environment, // value: a variable name; its whole value
};

struct SecretOrigin {
    SecretOriginKind kind = SecretOriginKind::none;
    const char* option = nullptr; // as written on the command line, "-passwordfile"
    const char* value = nullptr;  // the text after "="

    bool given() const { return kind != SecretOriginKind::none; }
};

// Reads the credential into secret through readCredentialLine (one line, at
// most 127 bytes, never through stdio); an environment value is copied
// straight into secret. An empty line or value is an empty credential.
// False, with secret empty and reason set, when the file cannot be opened,
// the descriptor is no number or cannot be read, the variable is not set, the
// input ends before its first line, the line or value is longer than 127
// bytes (a line is read no further than kLineReadBound bytes), or the line
// holds a zero byte. reason never holds any of the credential's bytes.
bool readSecretOrigin(const SecretOrigin& origin, SecretBuffer<kCredentialSize>& secret,
                      std::string& reason);

// "<option>=<value>: <reason>", the one line that names a source that failed.
std::string describeOriginFailure(const SecretOrigin& origin, const std::string& reason);

} // namespace cli
