#include "writer/document_plan.h"

#include "codec/document_info.h"
#include "codec/document_strings.h"
#include "codec/encoded_header.h"
#include "codec/entry_name.h"
#include "codec/format_ids.h"
#include "codec/memory_writer.h"
#include "writer/expiry_time.h"
#include "writer/processor_count.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace writer {
namespace {

constexpr size_t kMaxEntryCount = 0xFFFF;

struct NamedValue {
    const char* name;
    uint16_t value;
};

constexpr NamedValue kCiphers[] = {{"aes", codec::kCipherAes}, {"3des", codec::kCipherTripleDes}};
constexpr NamedValue kKdfs[] = {{"pbkdf2-sha256", codec::kKdfPbkdf2Sha256},
                                {"pbkdf2-keccak", codec::kKdfPbkdf2Keccak},
                                {"simple", codec::kKdfSelectedSimple}};
constexpr NamedValue kDigests[] = {{"none", codec::kDigestNone},
                                   {"sha1", codec::kDigestSha1},
                                   {"sha256", codec::kDigestSha256},
                                   {"sha512", codec::kDigestSha512},
                                   {"keccak256", codec::kDigestKeccak256}};
constexpr NamedValue kFormats[] = {{"0102", codec::kVersion102}, {"0103", codec::kVersion103}};

template <size_t N> bool lookUp(const NamedValue (&table)[N], const char* text, uint16_t& value) {
    for (const NamedValue& entry : table) {
        if (std::strcmp(entry.name, text) == 0) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// Plain decimal, no sign, no spaces, at most limit.
bool parseNumber(const char* text, unsigned long limit, unsigned long& value) {
    if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) {
        return false;
    }
    errno = 0;
    value = std::strtoul(text, nullptr, 10);
    return errno == 0 && value <= limit;
}

// Whether a credential's source is standard input under another name.
bool readsStandardInput(const cli::SecretOrigin& origin) {
    const char* value = origin.value == nullptr ? "" : origin.value;
    switch (origin.kind) {
    case cli::SecretOriginKind::descriptor:
        return std::strspn(value, "0") == std::strlen(value) && value[0] != '\0';
    case cli::SecretOriginKind::file:
        return std::strcmp(value, "/dev/stdin") == 0 || std::strcmp(value, "/dev/fd/0") == 0 ||
               std::strcmp(value, "/proc/self/fd/0") == 0;
    default:
        return false;
    }
}

class Planner {
public:
    Planner(const WriterOptions& options, DocumentPlan& plan, std::string& message)
        : options_(options), plan_(plan), message_(message) {}

    bool run() {
        return checkOperands() && chooseFormat() && chooseCipher() && chooseKdf() &&
               chooseDigests() && chooseLayout() && chooseThreads() && chooseExpiry() &&
               chooseStrings() && chooseCredentials() && chooseEntries();
    }

private:
    bool refuse(const std::string& text) {
        message_ = text;
        return false;
    }

    codec::EncoderSettings& settings() { return plan_.settings; }

    bool checkOperands() {
        if (options_.out == nullptr || *options_.out == '\0') {
            return refuse("No output document specified: give -out=<document>");
        }
        if (options_.files.empty()) {
            return refuse("No input files specified");
        }
        plan_.out = options_.out;
        plan_.force = options_.force;
        return true;
    }

    bool chooseFormat() {
        settings().version = codec::kVersion103;
        if (options_.format != nullptr && !lookUp(kFormats, options_.format, settings().version)) {
            return refuse(std::string("Unknown format [") + options_.format +
                          "]: use 0102 or 0103");
        }
        return true;
    }

    bool chooseCipher() {
        settings().cipherId = codec::kCipherAes;
        if (options_.cipher != nullptr && !lookUp(kCiphers, options_.cipher, settings().cipherId)) {
            return refuse(std::string("Unknown cipher [") + options_.cipher + "]: use aes or 3des");
        }
        const bool aes = settings().cipherId == codec::kCipherAes;
        settings().keyBits = aes ? 256 : 192;
        if (options_.keyBits == nullptr) {
            return true;
        }
        unsigned long bits = 0;
        const bool known = parseNumber(options_.keyBits, 0xFFFF, bits);
        const bool fits = aes ? (bits == 128 || bits == 192 || bits == 256)
                              : (bits == 64 || bits == 128 || bits == 192);
        if (!known || !fits) {
            return refuse(std::string("Key size [") + options_.keyBits + "] is not possible with " +
                          (aes ? "AES: use 128, 192 or 256" : "Triple DES: use 64, 128 or 192"));
        }
        settings().keyBits = static_cast<uint16_t>(bits);
        return true;
    }

    bool chooseKdf() {
        const bool hasSalt = settings().version == codec::kVersion103;
        uint16_t kind = hasSalt ? codec::kKdfPbkdf2Sha256 : codec::kKdfSelectedSimple;
        if (options_.kdf != nullptr && !lookUp(kKdfs, options_.kdf, kind)) {
            return refuse(std::string("Unknown key derivation [") + options_.kdf +
                          "]: use pbkdf2-sha256, pbkdf2-keccak or simple");
        }
        settings().kdfKind = static_cast<uint8_t>(kind);
        const bool pbkdf2 = kind != codec::kKdfSelectedSimple;
        if (pbkdf2 && !hasSalt) {
            return refuse(std::string("Key derivation ") + options_.kdf +
                          " needs -format=0103: format 0102 has no salt");
        }
        if (!pbkdf2) {
            if (options_.rounds != nullptr) {
                return refuse("-rounds applies to the PBKDF2 key derivations only");
            }
            settings().kdfRounds = 0;
            return true;
        }
        settings().kdfRounds = kDefaultRounds;
        unsigned long rounds = 0;
        if (options_.rounds != nullptr) {
            if (!parseNumber(options_.rounds, 0xFFFF, rounds)) {
                return refuse(std::string("Invalid rounds [") + options_.rounds +
                              "]: give thousands of iterations, 0 to 65535");
            }
            settings().kdfRounds = static_cast<uint16_t>(rounds);
        }
        return true;
    }

    bool chooseThreads() {
        if (options_.threads == nullptr) {
            plan_.threads = availableProcessors();
            return true;
        }
        unsigned long threads = 0;
        if (!parseNumber(options_.threads, kMaxThreads, threads) || threads == 0) {
            return refuse(std::string("Invalid thread count [") + options_.threads +
                          "]: give 1 to " + std::to_string(kMaxThreads));
        }
        plan_.threads = static_cast<unsigned>(threads);
        return true;
    }

    bool chooseDigests() {
        uint16_t content = codec::kDigestSha256;
        if (options_.digest != nullptr && !lookUp(kDigests, options_.digest, content)) {
            return refuse(std::string("Unknown digest [") + options_.digest +
                          "]: use none, sha1, sha256, sha512 or keccak256");
        }
        settings().contentDigestId = static_cast<uint8_t>(content);
        // Key derivation kind 0 takes its algorithm from the information digest.
        const bool simple = settings().kdfKind == codec::kKdfSelectedSimple;
        uint16_t info = simple ? codec::kDigestSha1 : codec::kDigestSha256;
        if (options_.infoDigest != nullptr &&
            (!lookUp(kDigests, options_.infoDigest, info) || info == codec::kDigestNone)) {
            return refuse(std::string("Unknown information digest [") + options_.infoDigest +
                          "]: use sha1, sha256, sha512 or keccak256");
        }
        if (simple && info != codec::kDigestSha1) {
            return refuse("-kdf=simple derives the key with the information digest, which must "
                          "then be sha1: drop -infodigest or give -infodigest=sha1");
        }
        settings().documentDigestId = info;
        return true;
    }

    bool chooseLayout() {
        if (options_.deflate && options_.store) {
            return refuse("Give either -deflate or -store, not both");
        }
        if (options_.entryCount && options_.endMarker) {
            return refuse("Give either -entrycount or -endmarker, not both");
        }
        plan_.deflate = !options_.store;
        if (options_.endMarker) {
            settings().entryCount = 0;
        } else if (options_.files.size() > kMaxEntryCount) {
            return refuse("More than 65535 files cannot be counted: give -endmarker");
        } else {
            settings().entryCount = static_cast<uint16_t>(options_.files.size());
        }
        uint32_t flags = 0;
        flags |= options_.noCredentials ? codec::kFlagNoCredentials : 0;
        flags |= options_.noUserName ? codec::kFlagNoUserName : 0;
        flags |= options_.continuous ? codec::kFlagContinuous : 0;
        settings().documentFlags = flags;
        return chooseLevel();
    }

    bool chooseLevel() {
        if (options_.level == nullptr) {
            return true;
        }
        if (options_.store) {
            return refuse("-level sets how entries are deflated: drop -store or -level");
        }
        unsigned long level = 0;
        if (!parseNumber(options_.level, 9, level)) {
            return refuse(std::string("Invalid deflate level [") + options_.level +
                          "]: give 0 to 9");
        }
        plan_.level = static_cast<int>(level);
        return true;
    }

    bool chooseExpiry() {
        plan_.expiry = 0;
        return options_.expiry == nullptr || parseExpiry(options_.expiry, plan_.expiry, message_);
    }

    bool chooseStrings() {
        if (options_.strings.size() > codec::DocumentStrings::kCapacity) {
            return refuse("At most 128 strings fit the information block");
        }
        for (const char* text : options_.strings) {
            const char* equals = std::strchr(text, '=');
            const size_t nameLength = equals == nullptr ? 0 : static_cast<size_t>(equals - text);
            if (equals == nullptr || nameLength == 0) {
                return refuse(std::string("Invalid string [") + text +
                              "]: give -string=<Name>=<value>");
            }
            if (nameLength > codec::DocumentStrings::kMaxNameLength) {
                return refuse(std::string("String name [") + std::string(text, nameLength) +
                              "] is longer than 31 bytes");
            }
            std::string name(text, nameLength);
            if (hasString(name)) {
                return refuse("String [" + name +
                              "] is given twice: the reader would show only the first");
            }
            plan_.strings.push_back({std::move(name), std::string(equals + 1), false});
        }
        if (plan_.strings.empty()) {
            return true;
        }
        settings().documentFlags |= codec::kFlagInfoBlock;
        const size_t size = infoBlockSize(plan_.strings, settings().documentDigestId);
        if (size - 4 > codec::kMaxInfoBlockSize) {
            return refuse("The strings do not fit the information block (" +
                          std::to_string(size - 4) + " bytes deflated, at most 51200)");
        }
        return true;
    }

    // The reader looks strings up by name and takes the first, so a second
    // string of the same name could never show.
    bool hasString(const std::string& name) const {
        for (const codec::InfoString& string : plan_.strings) {
            if (string.name == name) {
                return true;
            }
        }
        return false;
    }

    // The sources that keep a credential out of the argument vector; a
    // credential is given one way at most.
    struct CredentialWays {
        const char* option; // "-password"
        const char* text;
        const cli::SecretOrigin origins[3];
    };

    bool chooseOrigin(const CredentialWays& ways, cli::SecretOrigin& chosen) {
        int count = ways.text != nullptr ? 1 : 0;
        for (const cli::SecretOrigin& origin : ways.origins) {
            if (origin.value != nullptr) {
                ++count;
                chosen = origin;
            }
        }
        if (count <= 1) {
            return true;
        }
        const std::string option = ways.option;
        return refuse("Give " + option + " one way only: " + option + ", " + option + "file, " +
                      option + "fd or " + option + "env");
    }

    bool chooseOrigins() {
        using cli::SecretOriginKind;
        const CredentialWays userName = {
            "-username",
            options_.userName,
            {{SecretOriginKind::file, "-usernamefile", options_.userNameFile},
             {SecretOriginKind::descriptor, "-usernamefd", options_.userNameFd},
             {SecretOriginKind::environment, "-usernameenv", options_.userNameEnv}}};
        const CredentialWays password = {
            "-password",
            options_.password,
            {{SecretOriginKind::file, "-passwordfile", options_.passwordFile},
             {SecretOriginKind::descriptor, "-passwordfd", options_.passwordFd},
             {SecretOriginKind::environment, "-passwordenv", options_.passwordEnv}}};
        return chooseOrigin(userName, plan_.userNameOrigin) &&
               chooseOrigin(password, plan_.passwordOrigin);
    }

    bool chooseCredentials() {
        if (!chooseOrigins()) {
            return false;
        }
        const bool userNameGiven = options_.userName != nullptr || plan_.userNameOrigin.given();
        const bool passwordGiven = options_.password != nullptr || plan_.passwordOrigin.given();
        if (plan_.passwordOrigin.given() && options_.passwordFromStdin) {
            return refuse(std::string("Give either ") + plan_.passwordOrigin.option +
                          " or -passwordfromstdin, not both");
        }
        if (options_.noCredentials &&
            (plan_.userNameOrigin.given() || plan_.passwordOrigin.given())) {
            return refuse("-nocredentials documents open without credentials: drop the "
                          "user name and password sources");
        }
        if (options_.noUserName && plan_.userNameOrigin.given()) {
            return refuse(std::string("-nousername documents open without a user name: drop ") +
                          plan_.userNameOrigin.option);
        }
        if (options_.password != nullptr && options_.passwordFromStdin) {
            return refuse("Give either -password or -passwordfromstdin, not both");
        }
        for (const char* given : {options_.userName, options_.password}) {
            if (given != nullptr && std::strlen(given) > kMaxCredentialLength) {
                return refuse("User names and passwords are at most 127 bytes long");
            }
        }
        // The reader asks for nothing the flags rule out, so a credential it
        // will not ask for would lock the document.
        if (options_.noCredentials &&
            (options_.userName != nullptr || options_.password != nullptr ||
             options_.passwordFromStdin)) {
            return refuse("-nocredentials documents open without credentials: drop -username, "
                          "-password and -passwordfromstdin");
        }
        if (options_.noUserName && options_.userName != nullptr) {
            return refuse("-nousername documents open without a user name: drop -username");
        }
        const bool noCredentials = options_.noCredentials;
        plan_.userName = options_.userName;
        plan_.password = options_.password;
        plan_.askUserName = !noCredentials && !options_.noUserName && !userNameGiven;
        plan_.askPassword = !noCredentials && !passwordGiven;
        plan_.passwordFromStdin = options_.passwordFromStdin;
        return true;
    }

    // Standard input is one input at most, named by -name, and cannot also
    // carry a credential.
    bool chooseStandardInput(size_t count) {
        const char* name = options_.standardInputName;
        if (count > 1) {
            return refuse("Standard input (-) can be given once");
        }
        if (count == 0) {
            return name == nullptr ||
                   refuse("-name names the entry read from standard input: give - as an input");
        }
        if (name == nullptr) {
            return refuse("Standard input (-) needs its entry's name: give -name=<entry name>");
        }
        if (std::strchr(name, '/') != nullptr || !codec::isPlainFileName(name)) {
            return refuse(std::string("-name=") + name + " is no name an entry can carry");
        }
        const bool userNameFromInput =
            plan_.askUserName || readsStandardInput(plan_.userNameOrigin);
        const bool passwordFromInput = (plan_.askPassword && plan_.passwordFromStdin) ||
                                       readsStandardInput(plan_.passwordOrigin);
        if (userNameFromInput || passwordFromInput) {
            return refuse(std::string("Standard input (-) holds an entry, so the ") +
                          (userNameFromInput ? "user name" : "password") +
                          " cannot be read from it: give it another way");
        }
        return true;
    }

    bool chooseEntries() {
        std::set<std::string> seen;
        std::vector<std::string> pathOf;
        const size_t fromInput = static_cast<size_t>(
            std::count_if(options_.files.begin(), options_.files.end(),
                          [](const char* path) { return std::strcmp(path, "-") == 0; }));
        if (!chooseStandardInput(fromInput)) {
            return false;
        }
        for (const char* path : options_.files) {
            const bool standardInput = std::strcmp(path, "-") == 0;
            std::string problem;
            std::string name = entryNameFor(standardInput ? options_.standardInputName : path,
                                            settings().version, problem);
            if (!problem.empty()) {
                return refuse(problem);
            }
            if (!seen.insert(name).second) {
                return refuse("Two files would make entries named [" + name + "]: [" +
                              firstPathNamed(name) + "] and [" + path +
                              "] (an entry is named by its file's name alone)");
            }
            plan_.entries.push_back({path, std::move(name), standardInput});
        }
        return true;
    }

    std::string firstPathNamed(const std::string& name) const {
        for (const PlannedEntry& entry : plan_.entries) {
            if (entry.name == name) {
                return entry.path;
            }
        }
        return {};
    }

    const WriterOptions& options_;
    DocumentPlan& plan_;
    std::string& message_;
};

} // namespace

std::string entryNameFor(const std::string& path, uint16_t version, std::string& problem) {
    problem.clear();
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t limit = version == codec::kVersion102 ? codec::EncodedHeader102::kNameSize
                                                       : codec::EncodedHeader103::kNameSize;
    // The extraction writer's own rule, so that nothing is written that it refuses.
    if (!codec::isPlainFileName(name.c_str())) {
        problem = "File [" + path + "] has no name an entry can carry";
    } else if (name.size() > limit) {
        problem = "File name [" + name + "] is longer than " + std::to_string(limit) +
                  " bytes, the most this format's entries hold";
    }
    return name;
}

size_t infoBlockSize(const std::vector<codec::InfoString>& strings, uint16_t digestId) {
    const std::vector<uint8_t> list = codec::encodeInfoList(strings);
    uint8_t preamble[codec::kPreambleSize] = {};
    codec::MemoryWriter block(1024);
    codec::writeInfoBlock(block, preamble, digestId, list.data(),
                          static_cast<uint32_t>(list.size()));
    return block.size();
}

bool planDocument(const WriterOptions& options, DocumentPlan& plan, std::string& message) {
    plan = DocumentPlan{};
    return Planner(options, plan, message).run();
}

} // namespace writer
