// The reader's command line: options are lower-case words after one "-",
// values follow "=". Texts point into the argument vector; nothing is copied.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace reader {

struct CommandLineOptions {
    bool internalGuiCall = false;
    bool passwordFromStdin = false;
    bool synchronous = false;
    bool list = false;
    bool test = false;
    bool verbose = false;      // "-verbose": detail lines and each file written, on stderr
    bool makeOutDir = false;   // "-mkdir": create a missing -outdir, parents included
    bool toStdout = false;     // "-stdout": entries' bytes to standard output
    bool noOverwrite = false;  // "-nooverwrite": an existing file is never replaced
    bool atomic = false;       // "-atomic": written under a temporary name, renamed when verified
    bool wait = false;         // "-wait": wait for the -openwith application, found in PATH
    bool listJson = false;     // "-listformat=json"
    bool quiet = false;        // "-quiet": no detail line, hint or note on stderr
    bool skipExisting = false; // "-skipexisting": an entry whose file exists is left alone
    // "-progressfd=N": progress lines for another program on descriptor N; -1 when absent.
    int progressFd = -1;
    // Each value is null when absent; a present value may be empty.
    const char* userName = nullptr;
    const char* password = nullptr;
    const char* outDir = nullptr;
    const char* openWith = nullptr;
    const char* errorString = nullptr;
    const char* fileName = nullptr;
    // "-entry=<name>", once per entry to extract; empty: every entry.
    std::vector<const char*> entryNames;
    // Credentials kept out of the argument vector: a file's first line, a
    // line from a descriptor, or an environment variable's value.
    const char* userNameFile = nullptr;
    const char* userNameFd = nullptr;
    const char* userNameEnv = nullptr;
    const char* passwordFile = nullptr;
    const char* passwordFd = nullptr;
    const char* passwordEnv = nullptr;
    // What in the arguments was probably meant otherwise ("unknown option
    // -lsit; did you mean -list?"), one line each, for when the run fails
    // on it: the file name or an invalid parameter is then the likely cause.
    std::vector<std::string> mistakes;
};

// Whether standard output carries the run's result alone: with -list,
// -listformat, -test and -stdout, unless a graphical front end's query
// (-internalguicall, -geterrorstring=) is answered instead. Prompts and
// every report then go to standard error.
bool outputIsResultOnly(const CommandLineOptions& options);
// Where the run's reports and prompts go: standard error when the output is
// the result only, else standard output (the protocol's place for them).
std::FILE* reportStream(const CommandLineOptions& options);
// The same, taken from the arguments before they are parsed (for a report
// made before parsing, or when parsing itself ran out of memory). It
// allocates nothing.
std::FILE* reportStream(int argc, const char* const* argv);
// The mistakes on standard error, one "tesmera-readerc: <line>" each,
// unless -quiet; after whatever standard output holds.
void printMistakes(const CommandLineOptions& options);

enum class ParseOutcome {
    run,  // options complete: run the reader
    stop, // the parser has printed what was needed; end with the given result
};

struct ParseResult {
    ParseOutcome outcome;
    int result; // the run's result when outcome is stop
};

// Parses argv[1..argc-1]. "-help", "--help", "-version" and "--version" are
// acted on at once; a second file name or no file name at all ends the run
// with -1 (with the mistakes that explain it on standard error), and so do a
// "-listformat" other than "text" or "json", a "-progressfd" that is not a
// descriptor open for writing other than 0 and 1, a credential given in more
// than one way, and -nooverwrite with -skipexisting (each named on standard
// error). The modes that keep standard output for their result are known
// before any argument is acted on, so that no message of the parse lands there.
ParseResult parseCommandLine(int argc, const char* const* argv, CommandLineOptions& options);

// The usage text, printed as one piece followed by a line end.
const char* usageText();
void printUsage();
// "--help": every option, one or two lines each.
const char* fullHelpText();

} // namespace reader
