// Credential entry: the user name and password the decode needs, taken from
// the command line or asked for as the document's flags direct.
#pragma once

#include "reader/message_catalogue.h"

#include <cstdint>
#include <cstdio>

namespace reader {

struct Credentials {
    const char* userName = nullptr; // null: none given or read
    const char* password = nullptr;
};

// Where obtainCredentials reads lines and how it reads the passphrase; the
// run uses standard input and the terminal, tests may substitute either.
struct CredentialSources {
    std::FILE* input = stdin;
    bool (*readPassphrase)(const char* prompt, char (&result)[128]) = nullptr; // null: the terminal
};

// Bit 31 of the document flags: ask for nothing. Bit 28: ask for no user name.
// A credential given (non-empty) on the command line is never asked for. The
// user name is read after "label: " on standard output; the password from the
// input without a prompt when passwordFromStdin is set, else from the terminal
// with echo off. A trailing line feed, and a carriage return before it, are
// removed from a line read from the input. The document's prompt and labels
// are printed byte for byte to a pipe; on a terminal (standard output a tty,
// and always for the password label) control bytes other than line feed and
// tab are shown as '?', so a document cannot send escape sequences. Returns 0
// with the credentials in result, or 1 after printing why a read failed.
int obtainCredentials(MessageCatalogue& catalogue, uint32_t documentFlags,
                      const char* givenUserName, const char* givenPassword, bool passwordFromStdin,
                      Credentials& result, const CredentialSources& sources = {});

// Overwrites both static credential buffers; the run calls it on every way out.
void wipeCredentialBuffers();

} // namespace reader
