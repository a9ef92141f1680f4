// The writer's command line, parsed into a plain struct. Options follow the
// reader's style: one "-", a lower-case word, a value after "=". Texts point
// into the argument vector; nothing is copied.
#pragma once

#include <string>
#include <vector>

namespace writer {

struct WriterOptions {
    // Value options: null when absent; a present value may be empty.
    const char* out = nullptr;
    const char* userName = nullptr;
    const char* password = nullptr;
    const char* cipher = nullptr;
    const char* keyBits = nullptr;
    const char* kdf = nullptr;
    const char* rounds = nullptr;
    const char* digest = nullptr;
    const char* infoDigest = nullptr;
    const char* format = nullptr;
    const char* expiry = nullptr;
    const char* threads = nullptr;
    const char* level = nullptr;
    // Credentials kept out of the argument vector (a file's first line, a
    // line from a descriptor, an environment variable's value).
    const char* userNameFile = nullptr;
    const char* userNameFd = nullptr;
    const char* userNameEnv = nullptr;
    const char* passwordFile = nullptr;
    const char* passwordFd = nullptr;
    const char* passwordEnv = nullptr;
    // "-string=<Name>=<value>", in the order given (each the text after "-string=").
    std::vector<const char*> strings;

    bool passwordFromStdin = false;
    bool deflate = false;
    bool store = false;
    bool continuous = false;
    bool noCredentials = false;
    bool noUserName = false;
    bool entryCount = false;
    bool endMarker = false;
    bool force = false;
    bool recursive = false; // "-r": a folder adds the regular files under it
    // "-name=<entry name>": the entry read from standard input ("-").
    const char* standardInputName = nullptr;

    std::vector<const char*> files;
};

enum class ParseOutcome {
    run,     // options complete
    help,    // "-help": print the usage text, succeed
    version, // "-version": print the version, succeed
    usage,   // no argument at all: print the usage text, fail with status 2
    error,   // message says why
};

// Parses argv[1..argc-1]. Any argument that starts with "-" must be a known
// option (a file named "-x" is given as "./-x"), except "-" itself, standard
// input as an input; a value option needs its "=",
// a switch takes none. A repeated value option keeps its last value.
// "--help" and "--version" are "-help" and "-version".
ParseOutcome parseWriterCommandLine(int argc, const char* const* argv, WriterOptions& options,
                                    std::string& message);

// The usage text, banner first, ending with a line end.
const char* writerUsageText();
// "Tesmera Writer <version>" and a line end.
const char* writerVersionText();

} // namespace writer
