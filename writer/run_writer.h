// The writer's run: parse, plan, check inputs and output, obtain the
// credentials, write the document to a temporary file and move it into place.
#pragma once

#include "writer/credential_entry.h"

namespace writer {

// Exit statuses; each failure prints one line on standard error saying why.
enum ExitStatus : int {
    kExitOk = 0,
    kExitCredentials = 1, // a credential could not be read, or the confirmation differs
    kExitUsage = 2,       // a bad option or value, a combination the format cannot hold, a bad name
    kExitInput = 3,       // an input file cannot be opened or read, or changed meanwhile
    kExitOutput = 4,      // the document exists (no -force) or cannot be created or written
    kExitEncoder = 5,     // the encoder refused the settings
};

// Runs the whole program; argv as main receives it. Usage goes to standard
// output, the summary line too, errors to standard error.
int runWriter(int argc, const char* const* argv, const CredentialSources& sources = {});

} // namespace writer
