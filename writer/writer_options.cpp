#include "writer/writer_options.h"

#include "cli/joined_text.h"
#include "cli/option_rule.h"
#include "cli/version.h"
#include "writer/input_list.h"

#include <cstring>

namespace writer {
namespace {

using cli::OptionKind;
using OptionRule = cli::OptionRule<WriterOptions>;

constexpr OptionRule kOptions[] = {
    {"-help", OptionKind::help, nullptr, nullptr},
    {"-version", OptionKind::version, nullptr, nullptr},
    {"-out", OptionKind::value, nullptr, &WriterOptions::out},
    {"-username", OptionKind::value, nullptr, &WriterOptions::userName},
    {"-password", OptionKind::value, nullptr, &WriterOptions::password},
    {"-usernamefile", OptionKind::value, nullptr, &WriterOptions::userNameFile},
    {"-usernamefd", OptionKind::value, nullptr, &WriterOptions::userNameFd},
    {"-usernameenv", OptionKind::value, nullptr, &WriterOptions::userNameEnv},
    {"-passwordfile", OptionKind::value, nullptr, &WriterOptions::passwordFile},
    {"-passwordfd", OptionKind::value, nullptr, &WriterOptions::passwordFd},
    {"-passwordenv", OptionKind::value, nullptr, &WriterOptions::passwordEnv},
    {"-passwordfromstdin", OptionKind::flag, &WriterOptions::passwordFromStdin, nullptr},
    {"-cipher", OptionKind::value, nullptr, &WriterOptions::cipher},
    {"-keybits", OptionKind::value, nullptr, &WriterOptions::keyBits},
    {"-kdf", OptionKind::value, nullptr, &WriterOptions::kdf},
    {"-rounds", OptionKind::value, nullptr, &WriterOptions::rounds},
    {"-digest", OptionKind::value, nullptr, &WriterOptions::digest},
    {"-infodigest", OptionKind::value, nullptr, &WriterOptions::infoDigest},
    {"-format", OptionKind::value, nullptr, &WriterOptions::format},
    {"-deflate", OptionKind::flag, &WriterOptions::deflate, nullptr},
    {"-store", OptionKind::flag, &WriterOptions::store, nullptr},
    {"-continuous", OptionKind::flag, &WriterOptions::continuous, nullptr},
    {"-threads", OptionKind::value, nullptr, &WriterOptions::threads},
    {"-level", OptionKind::value, nullptr, &WriterOptions::level},
    {"-expiry", OptionKind::value, nullptr, &WriterOptions::expiry},
    {"-nocredentials", OptionKind::flag, &WriterOptions::noCredentials, nullptr},
    {"-nousername", OptionKind::flag, &WriterOptions::noUserName, nullptr},
    {"-string", OptionKind::list, nullptr, nullptr},
    {"-entrycount", OptionKind::flag, &WriterOptions::entryCount, nullptr},
    {"-endmarker", OptionKind::flag, &WriterOptions::endMarker, nullptr},
    {"-force", OptionKind::flag, &WriterOptions::force, nullptr},
    {"-r", OptionKind::flag, &WriterOptions::recursive, nullptr},
    {"-name", OptionKind::value, nullptr, &WriterOptions::standardInputName},
    {"--help", OptionKind::fullHelp, nullptr, nullptr},
    {"--version", OptionKind::version, nullptr, nullptr},
};

constexpr auto kVersionLine = cli::joinTexts("Tesmera Writer ", cli::kVersion, "\n");

constexpr auto kUsage = cli::joinTexts(
    "Tesmera Writer ", cli::kVersion,
    " - (c) Tesmera\n"
    "  Usage: tesmera-writerc [options] -out=<document> <file>...\n"
    "  Each file becomes an entry named by its base name; with -r a folder adds the\n"
    "  regular files under it, and \"-\" reads an entry from standard input.\n"
    "  Options:\n"
    "      -out=<document>         The document to write (not replaced unless -force)\n"
    "      -r                      A folder among the inputs adds every regular file under it\n"
    "      -name=<entry name>      The name of the entry \"-\" reads from standard input\n"
    "      -username=<username>    The user name the document opens with\n"
    "      -password=<password>    The password (else -passwordfromstdin, else asked twice);\n"
    "                              visible to other users of this system while it runs\n"
    "      -passwordfile=<path>    The password is the first line of the file\n"
    "      -passwordfd=<n>         The password is a line read from descriptor n\n"
    "      -passwordenv=<NAME>     The password is the value of the environment variable\n"
    "      -usernamefile=<path> | -usernamefd=<n> | -usernameenv=<NAME>\n"
    "                              The user name, read the same ways\n"
    "      -passwordfromstdin      Read the password from standard input\n"
    "      -cipher=aes|3des        Cipher (aes)\n"
    "      -keybits=<bits>         AES 128, 192, 256 (256); Triple DES 64, 128, 192 (192)\n"
    "      -kdf=pbkdf2-sha256|pbkdf2-keccak|simple\n"
    "                              Key derivation (pbkdf2-sha256; simple for -format=0102)\n"
    "      -rounds=<thousands>     PBKDF2 iterations in thousands, 0 to 65535 (600)\n"
    "      -digest=none|sha1|sha256|sha512|keccak256\n"
    "                              Integrity tags of the entries (sha256)\n"
    "      -infodigest=sha1|sha256|sha512|keccak256\n"
    "                              Digest of the information block (sha256; sha1 with simple)\n"
    "      -format=0102|0103       Format version (0103)\n"
    "      -deflate | -store       Deflate entries, storing one that does not shrink (default),\n"
    "                              or store every entry as it is\n"
    "      -continuous             All deflated entries form one deflate stream\n"
    "      -threads=<n>            Threads that deflate (the CPUs available; 1 starts none)\n"
    "      -level=<0..9>           Deflate level, 0 fastest to 9 smallest (zlib's default, 6)\n"
    "      -expiry=<time>          Entries expire: seconds since 1970 or an ISO 8601 date\n"
    "                              (YYYY-MM-DD, YYYY-MM-DDThh:mm[:ss][Z|+hh:mm|-hh:mm])\n"
    "      -nocredentials          The reader asks for no credentials\n"
    "      -nousername             The reader asks for no user name\n"
    "      -string=<Name>=<value>  A named string of the information block (repeatable)\n"
    "      -entrycount | -endmarker\n"
    "                              End the entries by their count (default) or by an end marker\n"
    "      -force                  Replace an existing document\n"
    "      -version, --version     The version\n"
    "      -help, --help           This text\n");

ParseOutcome fail(std::string& message, const std::string& text) {
    message = text;
    return ParseOutcome::error;
}

// An argument up to its "=": a misspelt -password must not print the password.
std::string optionNameOf(const char* argument) {
    const char* equals = std::strchr(argument, '=');
    return equals == nullptr ? std::string(argument)
                             : std::string(argument, static_cast<size_t>(equals - argument));
}

} // namespace

const char* writerUsageText() {
    return kUsage.data();
}

const char* writerVersionText() {
    return kVersionLine.data();
}

ParseOutcome parseWriterCommandLine(int argc, const char* const* argv, WriterOptions& options,
                                    std::string& message) {
    if (argc < 2) {
        return ParseOutcome::usage;
    }
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (argument[0] != '-' || std::strcmp(argument, kStandardInputName) == 0) {
            options.files.push_back(argument);
            continue;
        }
        const char* value = nullptr;
        const OptionRule* rule = cli::findOption(kOptions, argument, value);
        if (rule == nullptr) {
            const char* meant = cli::suggestOption(kOptions, argument);
            return fail(message,
                        "Unknown option [" + optionNameOf(argument) + "]" +
                            (meant != nullptr ? std::string(" (did you mean ") + meant + "?)"
                                              : std::string()));
        }
        switch (rule->kind) {
        case OptionKind::help:
        case OptionKind::fullHelp:
            return ParseOutcome::help;
        case OptionKind::version:
            return ParseOutcome::version;
        case OptionKind::flag:
            if (value != nullptr) {
                return fail(message, std::string("Option ") + rule->name + " takes no value");
            }
            options.*(rule->flag) = true;
            break;
        case OptionKind::value:
            if (value == nullptr) {
                return fail(message, std::string("Option ") + rule->name +
                                         " needs a value: " + rule->name + "=<value>");
            }
            options.*(rule->value) = value;
            break;
        case OptionKind::list:
            if (value == nullptr) {
                return fail(message, "Option -string needs a value: -string=<Name>=<value>");
            }
            options.strings.push_back(value);
            break;
        }
    }
    return ParseOutcome::run;
}

} // namespace writer
