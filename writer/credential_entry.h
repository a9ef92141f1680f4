// The credentials a new document is keyed with: from the command line, or
// asked for. A user name is read as a line from standard input after a
// "Username: " prompt; a password either as a line from standard input
// ("-passwordfromstdin", no prompt) or twice from the terminal with echo off,
// the second time as a confirmation. Lines lose a trailing line feed and a
// carriage return before it, as the reader strips them.
#pragma once

#include "reader/passphrase.h"
#include "writer/document_plan.h"

#include <cstdio>
#include <string>

namespace writer {

struct CredentialSources {
    std::FILE* input = stdin;
    std::FILE* prompts = stdout;
    // null: reader::readPassphrase on the controlling terminal.
    bool (*readPassphrase)(const char* prompt, char (&result)[reader::kPassphraseSize]) = nullptr;
};

// Holds what was read; wiped when it goes.
class WriterCredentials {
public:
    WriterCredentials() = default;
    ~WriterCredentials();
    WriterCredentials(const WriterCredentials&) = delete;
    WriterCredentials& operator=(const WriterCredentials&) = delete;

    // Null stands for the empty text, as the key derivation takes it.
    const char* userName() const { return userName_; }
    const char* password() const { return password_; }

private:
    friend bool obtainWriterCredentials(const DocumentPlan&, WriterCredentials&, std::string&,
                                        const CredentialSources&);
    char userBuffer_[reader::kPassphraseSize] = {};
    char passwordBuffer_[reader::kPassphraseSize] = {};
    char confirmBuffer_[reader::kPassphraseSize] = {};
    const char* userName_ = nullptr;
    const char* password_ = nullptr;
};

// False with message when a read fails, a line is longer than 127 bytes, or
// the confirmation differs from the password.
bool obtainWriterCredentials(const DocumentPlan& plan, WriterCredentials& credentials,
                             std::string& message, const CredentialSources& sources = {});

} // namespace writer
