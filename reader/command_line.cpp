#include "reader/command_line.h"

#include "cli/joined_text.h"
#include "cli/option_rule.h"
#include "cli/version.h"
#include "reader/version_info.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace reader {
namespace {

using cli::OptionKind;
using OptionRule = cli::OptionRule<CommandLineOptions>;

// Tried in this order for every argument; the first match wins.
constexpr OptionRule kOptions[] = {
    {"-help", OptionKind::help, nullptr, nullptr},
    {"-internalguicall", OptionKind::flag, &CommandLineOptions::internalGuiCall, nullptr},
    {"-passwordfromstdin", OptionKind::flag, &CommandLineOptions::passwordFromStdin, nullptr},
    {"-synchronous", OptionKind::flag, &CommandLineOptions::synchronous, nullptr},
    {"-username", OptionKind::value, nullptr, &CommandLineOptions::userName},
    {"-password", OptionKind::value, nullptr, &CommandLineOptions::password},
    {"-outdir", OptionKind::value, nullptr, &CommandLineOptions::outDir},
    {"-openwith", OptionKind::value, nullptr, &CommandLineOptions::openWith},
    {"-geterrorstring", OptionKind::value, nullptr, &CommandLineOptions::errorString},
    {"-list", OptionKind::flag, &CommandLineOptions::list, nullptr},
    {"-test", OptionKind::flag, &CommandLineOptions::test, nullptr},
    {"-version", OptionKind::version, nullptr, nullptr},
    {"-verbose", OptionKind::flag, &CommandLineOptions::verbose, nullptr},
    {"-mkdir", OptionKind::flag, &CommandLineOptions::makeOutDir, nullptr},
    {"-entry", OptionKind::list, nullptr, nullptr},
    {"-stdout", OptionKind::flag, &CommandLineOptions::toStdout, nullptr},
    {"-nooverwrite", OptionKind::flag, &CommandLineOptions::noOverwrite, nullptr},
    {"-atomic", OptionKind::flag, &CommandLineOptions::atomic, nullptr},
    {"-wait", OptionKind::flag, &CommandLineOptions::wait, nullptr},
    {"-listformat", OptionKind::list, nullptr, nullptr},
    {"-progressfd", OptionKind::list, nullptr, nullptr},
    {"-usernamefile", OptionKind::value, nullptr, &CommandLineOptions::userNameFile},
    {"-usernamefd", OptionKind::value, nullptr, &CommandLineOptions::userNameFd},
    {"-usernameenv", OptionKind::value, nullptr, &CommandLineOptions::userNameEnv},
    {"-passwordfile", OptionKind::value, nullptr, &CommandLineOptions::passwordFile},
    {"-passwordfd", OptionKind::value, nullptr, &CommandLineOptions::passwordFd},
    {"-passwordenv", OptionKind::value, nullptr, &CommandLineOptions::passwordEnv},
    {"-quiet", OptionKind::flag, &CommandLineOptions::quiet, nullptr},
    {"-skipexisting", OptionKind::flag, &CommandLineOptions::skipExisting, nullptr},
    {"--help", OptionKind::fullHelp, nullptr, nullptr},
    {"--version", OptionKind::version, nullptr, nullptr},
};

constexpr const char* kProgram = "tesmera-readerc";

// Built at compile time with static lifetime, so usageText can hand out a pointer that nobody has
// to free.
constexpr auto kUsage = cli::joinTexts(
    "Tesmera Reader ", cli::kVersion,
    " - (c) Tesmera - all options: man tesmera-readerc\n"
    "  Usage: tesmera-readerc [options] <filename>\n"
    "  Options:\n"
    "      -username=<username>    The user name to open <filename> with\n"
    "      -password=<password>    The password to open <filename> with\n"
    "      -outdir=<directory>     The directory in which to extract <filename>'s contents\n"
    "      -openwith=<application> The application to open the first extracted file with");

constexpr const char* kFullHelp =
    "Usage: tesmera-readerc [options] <document>\n"
    "Decrypts a password-protected encrypted document, verifies every entry and writes\n"
    "each entry as a file. Options are one dash and a word; a value follows \"=\".\n"
    "\n"
    "Credentials (a missing one is asked for when the document needs it):\n"
    "  -username=<name>         The user name\n"
    "  -password=<password>     The password (visible to other users while it runs)\n"
    "  -passwordfile=<path>     The password is the first line of the file\n"
    "  -passwordfd=<n>          The password is a line read from descriptor n\n"
    "  -passwordenv=<NAME>      The password is the value of the environment variable\n"
    "  -usernamefile=<path>, -usernamefd=<n>, -usernameenv=<NAME>\n"
    "                           The user name, read the same ways\n"
    "  -passwordfromstdin       Read a missing password from standard input, no prompt\n"
    "\n"
    "Extraction:\n"
    "  -outdir=<directory>      Extract into the directory (default: the current one)\n"
    "  -mkdir                   Create a missing -outdir, parents included\n"
    "  -entry=<name>            Extract only this entry (repeatable); all are verified\n"
    "  -stdout                  Write the entries' bytes to standard output, no file\n"
    "  -nooverwrite             An existing file fails its entry (status 243)\n"
    "  -skipexisting            An existing file is left as it is; the run goes on\n"
    "  -atomic                  Write under a temporary name, rename once verified\n"
    "  -openwith=<application>  Start the application on the first extracted file\n"
    "  -synchronous             With -openwith: run it by its path and wait for it\n"
    "  -wait                    With -openwith: find it in PATH and wait for it\n"
    "\n"
    "Looking without writing:\n"
    "  -list                    Verify everything and list the entries\n"
    "  -listformat=text|json    The listing as text or as one JSON document (implies -list)\n"
    "  -test                    Verify everything, print one line\n"
    "\n"
    "Messages:\n"
    "  -verbose                 Name each file written on standard error\n"
    "  -progressfd=<n>          Progress lines (\"progress <read> <size>\") on descriptor n\n"
    "  -quiet                   No detail line, hint or note on standard error\n"
    "\n"
    "For the graphical front end:\n"
    "  -internalguicall         Print the document's flags and messages\n"
    "  -geterrorstring=<code>   Print the message for a negative error code\n"
    "\n"
    "  -help                    The short usage text\n"
    "  --help                   This text\n"
    "  -version, --version      The version and build information\n"
    "\n"
    "With -list, -listformat, -test and -stdout, standard output carries only the result;\n"
    "prompts and failures go to standard error. Exit status: 0 success, 1 a credential\n"
    "could not be read or the application not started, 2 a -entry name not found,\n"
    "3 standard output could not be written, 255 a command-line error or an unopenable\n"
    "document, 256 + code a failed decode. More: man tesmera-readerc\n";

ParseResult stopWith(int result) {
    return {ParseOutcome::stop, result};
}

// "-listformat=text" is the plain listing; "json" one JSON document. Both list.
bool takeListFormat(const char* value, CommandLineOptions& options, bool quietly) {
    if (value == nullptr) {
        return true; // written without "=": not given
    }
    const bool json = std::strcmp(value, "json") == 0;
    if (!json && std::strcmp(value, "text") != 0) {
        if (!quietly) {
            std::fprintf(stderr, "tesmera-readerc: -listformat=%s: unknown format (text or json)\n",
                         value);
        }
        return false;
    }
    options.listJson = json;
    options.list = true;
    return true;
}

bool isOpenForWriting(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// "-progressfd=N": a descriptor the caller opened for writing. Standard input
// and standard output are refused: the report on standard output is a protocol
// that progress lines must never enter.
bool takeProgressFd(const char* value, CommandLineOptions& options) {
    const char* end = value == nullptr ? nullptr : value + std::strlen(value);
    int fd = -1;
    const bool number =
        value != nullptr && value != end && std::from_chars(value, end, fd).ptr == end && fd >= 0;
    if (!number || fd == STDIN_FILENO || fd == STDOUT_FILENO) {
        std::fprintf(stderr,
                     "tesmera-readerc: -progressfd=%s: give the number of a descriptor open for "
                     "writing, not 0 or 1\n",
                     value == nullptr ? "" : value);
        return false;
    }
    if (!isOpenForWriting(fd)) {
        std::fprintf(stderr, "tesmera-readerc: -progressfd=%s: no descriptor open for writing\n",
                     value);
        return false;
    }
    options.progressFd = fd;
    return true;
}

// The options whose values the parser takes itself: "-entry" repeats, and
// "-listformat" and "-progressfd" are checked.
bool takeListValue(const OptionRule& rule, const char* value, CommandLineOptions& options,
                   bool quietly) {
    if (std::strcmp(rule.name, "-listformat") == 0) {
        return takeListFormat(value, options, quietly);
    }
    if (std::strcmp(rule.name, "-progressfd") == 0) {
        return takeProgressFd(value, options);
    }
    if (value != nullptr) {
        options.entryNames.push_back(value); // "-entry"
    }
    return true;
}

// A credential comes from one place: its text (when not empty) or one of
// the sources that keep it out of the argument vector.
bool givenOnce(const char* what, std::initializer_list<const char*> ways, const char* text) {
    // Empty text does not count, but a source counts as soon as it is non-null. An empty
    // -password= with -passwordfd=3 gives 1 and passes; -password=abc with -passwordfd=3 gives 2
    // and is refused.
    int count = text != nullptr && text[0] != '\0' ? 1 : 0;
    for (const char* way : ways) {
        count += way != nullptr ? 1 : 0;
    }
    if (count <= 1) {
        return true;
    }
    std::fprintf(stderr,
                 "tesmera-readerc: the %s is given more than once: use one of -%s, -%sfile, "
                 "-%sfd and -%senv\n",
                 what, what, what, what, what);
    return false;
}

// The user name is checked first, and && skips the password after a failure, so one run prints at
// most one of the two messages.
bool credentialsGivenOnce(const CommandLineOptions& options) {
    return givenOnce("username", {options.userNameFile, options.userNameFd, options.userNameEnv},
                     options.userName) &&
           givenOnce("password", {options.passwordFile, options.passwordFd, options.passwordEnv},
                     options.password);
}

bool looksLikeOption(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

// An argument no option matched, taken as a file name although it reads as
// an option.
void noteUnknownOption(const char* argument, CommandLineOptions& options) {
    if (!looksLikeOption(argument)) {
        return;
    }
    const char* equals = std::strchr(argument, '=');
    // The name alone: a misspelt -password must not show the password.
    const std::string name = equals == nullptr
                                 ? argument
                                 : std::string(argument, static_cast<size_t>(equals - argument));
    const char* meant = cli::suggestOption(kOptions, argument);
    options.mistakes.push_back("unknown option " + name +
                               (meant != nullptr
                                    ? std::string("; did you mean ") + meant + "?"
                                    : std::string(" (all options: ") + kProgram + " --help)"));
}

// A value option written without "=" and then, probably, its value.
void noteMissingEquals(const OptionRule& rule, const char* next, CommandLineOptions& options) {
    const bool credential = std::strcmp(rule.name, "-password") == 0;
    if (next == nullptr || looksLikeOption(next)) {
        return;
    }
    options.mistakes.push_back(std::string(rule.name) + " takes its value after \"=\", as in " +
                               rule.name + "=" + (credential ? "<password>" : next) +
                               "; alone it gives none");
}

// Standard output is left unflushed: a failed write there is reported at
// exit with its own reason.
void printHelpPointer(const CommandLineOptions& modes) {
    if (!modes.quiet) {
        std::fprintf(stderr, "%s: every option: %s --help\n", kProgram, kProgram);
    }
}

// The switches and values of every argument, nothing printed and nothing
// stopped: which modes the run is in, before the parse reports anything.
CommandLineOptions scanModes(int argc, const char* const* argv) {
    CommandLineOptions modes;
    for (int index = 1; index < argc; ++index) {
        const char* value = nullptr;
        const OptionRule* rule = cli::findOption(kOptions, argv[index], value);
        if (rule == nullptr) {
            continue;
        }
        if (rule->kind == OptionKind::flag) {
            modes.*(rule->flag) = true;
        } else if (rule->kind == OptionKind::value) {
            modes.*(rule->value) = value;
        } else if (rule->kind == OptionKind::list && std::strcmp(rule->name, "-listformat") == 0) {
            takeListFormat(value, modes, true);
        }
    }
    return modes;
}

bool modesCompatible(const CommandLineOptions& options) {
    if (!options.noOverwrite || !options.skipExisting) {
        return true;
    }
    std::fprintf(stderr,
                 "%s: give either -nooverwrite (an existing file fails its entry) or "
                 "-skipexisting (it is left alone), not both\n",
                 kProgram);
    return false;
}

ParseResult stopOnMistake(const CommandLineOptions& options) {
    printMistakes(options);
    return stopWith(-1);
}

} // namespace

bool outputIsResultOnly(const CommandLineOptions& options) {
    if (options.internalGuiCall || options.errorString != nullptr) {
        return false;
    }
    return options.list || options.test || options.toStdout;
}

std::FILE* reportStream(const CommandLineOptions& options) {
    return outputIsResultOnly(options) ? stderr : stdout;
}

std::FILE* reportStream(int argc, const char* const* argv) {
    return reportStream(scanModes(argc, argv));
}

void printMistakes(const CommandLineOptions& options) {
    if (options.quiet || options.mistakes.empty()) {
        return;
    }
    std::fflush(stdout);
    for (const std::string& line : options.mistakes) {
        std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
    }
    std::fflush(stderr);
}

ParseResult parseCommandLine(int argc, const char* const* argv, CommandLineOptions& options) {
    const CommandLineOptions modes = scanModes(argc, argv);
    std::FILE* const reports = reportStream(modes);
    options.quiet = modes.quiet; // also for what is said before -quiet is reached
    if (argc < 2) {
        printUsage();
        printHelpPointer(modes);
        return stopWith(-1);
    }
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        const char* value = nullptr;
        const OptionRule* rule = cli::findOption(kOptions, argument, value);
        if (rule == nullptr) {
            noteUnknownOption(argument, options);
            if (options.fileName != nullptr) {
                std::fprintf(reports,
                             "Invalid parameter [%s]. Run 'tesmera-reader -help' for help.\n",
                             argument);
                return stopOnMistake(options);
            }
            options.fileName = argument;
            continue;
        }
        switch (rule->kind) {
        case OptionKind::help:
            printUsage();
            printHelpPointer(modes);
            return stopWith(-1);
        case OptionKind::fullHelp:
            std::fputs(kFullHelp, stdout);
            return stopWith(0);
        case OptionKind::version:
            printVersionInfo();
            return stopWith(0);
        case OptionKind::flag:
            options.*(rule->flag) = true;
            break;
        case OptionKind::value:
            options.*(rule->value) = value;
            if (value == nullptr) {
                noteMissingEquals(*rule, index + 1 < argc ? argv[index + 1] : nullptr, options);
            }
            break;
        case OptionKind::list:
            if (!takeListValue(*rule, value, options, false)) {
                return stopWith(-1);
            }
            if (value == nullptr) {
                noteMissingEquals(*rule, index + 1 < argc ? argv[index + 1] : nullptr, options);
            }
            break;
        }
    }
    if (options.fileName == nullptr) {
        std::fprintf(reports, "No filename specified! Run 'tesmera-reader -help' for help.\n");
        return stopOnMistake(options);
    }
    if (!credentialsGivenOnce(options) || !modesCompatible(options)) {
        return stopWith(-1);
    }
    return {ParseOutcome::run, 0};
}

const char* usageText() {
    return kUsage.data();
}

void printUsage() {
    // Printed through "%s" so that a percent sign in the usage text would not be read as a format.
    std::printf("%s\n", kUsage.data());
}

const char* fullHelpText() {
    return kFullHelp;
}

} // namespace reader
