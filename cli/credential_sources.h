// Where a front end reads its credentials and shows its prompts. The programs
// use standard input, standard output and the controlling terminal; tests
// substitute any of them.
#pragma once

#include "cli/credential_size.h"

#include <cstdio>
#include <unistd.h>

namespace cli {

// Reads a passphrase for prompt into result (at most 127 characters and a
// zero byte); false, with errno set, when none could be read.
using PassphraseReader = bool (*)(const char* prompt, char (&result)[kCredentialSize]);

struct CredentialSources {
    // Lines are read from this descriptor with read(2), never through stdio,
    // so no copy of a credential stays in a buffer that nobody wipes.
    int input = STDIN_FILENO;
    std::FILE* prompts = stdout;
    PassphraseReader readPassphrase = nullptr; // null: cli::readPassphrase on the terminal
    // The input carries the document being read: no line may be taken from it.
    bool inputHoldsDocument = false;
};

} // namespace cli
