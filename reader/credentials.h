// Credential entry: the user name and password the decode needs, taken from
// the command line or asked for as the document's flags direct.
#pragma once

#include "cli/credential_sources.h"
#include "cli/secret_buffer.h"
#include "cli/secret_origin.h"
#include "reader/command_line.h"
#include "reader/message_catalogue.h"

#include <cstdint>

namespace reader {

using cli::CredentialSources;

// The credentials to decode with, and the buffers that hold those read at
// run time: the run keeps them until its end, and they wipe themselves
// whichever way it ends.
struct Credentials {
    Credentials() = default;
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;

    const char* userName = nullptr; // null: none given or read
    const char* password = nullptr;
    cli::SecretBuffer<cli::kCredentialSize> userNameBuffer;
    cli::SecretBuffer<cli::kCredentialSize> passwordBuffer;
};

// The sources "-usernamefile", "-usernamefd", "-usernameenv" and their
// "-password..." twins name; at most one of each (the parser sees to that).
struct CredentialOrigins {
    cli::SecretOrigin userName;
    cli::SecretOrigin password;
};

CredentialOrigins credentialOrigins(const CommandLineOptions& options);

// Bit 31 of the document flags: ask for nothing. Bit 28: ask for no user name.
// A credential given (non-empty) on the command line is never asked for. The
// user name is read after "label: " on the prompts stream (standard output);
// the password from the input without a prompt when passwordFromStdin is set,
// else from the terminal with echo off. A line from the input is read whole
// and loses its line end (LF or CR LF); of a line longer than 127 bytes the
// first 127 are kept, and its rest is dropped, never read as the next
// credential. An input with no line feed within cli::kLineReadBound bytes
// (/dev/zero) is read no further and fails as a read does, with EMSGSIZE.
// With passwordFromStdin and the input a terminal, echo is off
// while the password line is read. A credential with an origin counts as
// given, as a non-empty command-line text does, and is read from there
// (user name first, password second, in the same order as the asking);
// when that fails, one line on standard error names the source and why,
// and the result is 1. The document's prompt and labels are printed byte for byte to
// a pipe; on a terminal (the prompts stream a tty, and always for the
// password label) control bytes other than line feed and tab are shown as
// '?', so a document cannot send escape sequences. Returns 0 with the
// credentials in result, or 1 after printing why a read failed.
int obtainCredentials(MessageCatalogue& catalogue, uint32_t documentFlags,
                      const char* givenUserName, const char* givenPassword, bool passwordFromStdin,
                      Credentials& result, const CredentialSources& sources = {},
                      const CredentialOrigins& origins = {});

} // namespace reader
