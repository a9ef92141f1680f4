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
};

constexpr auto kUsage = cli::joinTexts(
    "Tesmera Reader ", cli::kVersion,
    " - (c) Tesmera - all options: man tesmera-readerc\n"
    "  Usage: tesmera-readerc [options] <filename>\n"
    "  Options:\n"
    "      -username=<username>    The user name to open <filename> with\n"
    "      -password=<password>    The password to open <filename> with\n"
    "      -outdir=<directory>     The directory in which to extract <filename>'s contents\n"
    "      -openwith=<application> The application to open the first extracted file with");

ParseResult stopWith(int result) {
    return {ParseOutcome::stop, result};
}

// "-listformat=text" is the plain listing; "json" one JSON document. Both list.
bool takeListFormat(const char* value, CommandLineOptions& options) {
    if (value == nullptr) {
        return true; // written without "=": not given
    }
    const bool json = std::strcmp(value, "json") == 0;
    if (!json && std::strcmp(value, "text") != 0) {
        std::fprintf(stderr, "tesmera-readerc: -listformat=%s: unknown format (text or json)\n",
                     value);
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
bool takeListValue(const OptionRule& rule, const char* value, CommandLineOptions& options) {
    if (std::strcmp(rule.name, "-listformat") == 0) {
        return takeListFormat(value, options);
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

bool credentialsGivenOnce(const CommandLineOptions& options) {
    return givenOnce("username", {options.userNameFile, options.userNameFd, options.userNameEnv},
                     options.userName) &&
           givenOnce("password", {options.passwordFile, options.passwordFd, options.passwordEnv},
                     options.password);
}

} // namespace

ParseResult parseCommandLine(int argc, const char* const* argv, CommandLineOptions& options) {
    if (argc < 2) {
        printUsage();
        return stopWith(-1);
    }
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        const char* value = nullptr;
        const OptionRule* rule = cli::findOption(kOptions, argument, value);
        if (rule == nullptr) {
            if (options.fileName != nullptr) {
                std::printf("Invalid parameter [%s]. Run 'tesmera-reader -help' for help.\n",
                            argument);
                return stopWith(-1);
            }
            options.fileName = argument;
            continue;
        }
        switch (rule->kind) {
        case OptionKind::help:
            printUsage();
            return stopWith(-1);
        case OptionKind::version:
            printVersionInfo();
            return stopWith(0);
        case OptionKind::flag:
            options.*(rule->flag) = true;
            break;
        case OptionKind::value:
            options.*(rule->value) = value;
            break;
        case OptionKind::list:
            if (!takeListValue(*rule, value, options)) {
                return stopWith(-1);
            }
            break;
        }
    }
    if (options.fileName == nullptr) {
        std::printf("No filename specified! Run 'tesmera-reader -help' for help.\n");
        return stopWith(-1);
    }
    if (!credentialsGivenOnce(options)) {
        return stopWith(-1);
    }
    return {ParseOutcome::run, 0};
}

const char* usageText() {
    return kUsage.data();
}

void printUsage() {
    std::printf("%s\n", kUsage.data());
}

} // namespace reader
