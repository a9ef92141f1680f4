// The flags and the 24 texts a document's -internalguicall answer carries, and the
// parsers for the reader's answers on standard output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/default_messages.h"

namespace gui {

inline constexpr uint32_t kFlagNoCredentials = 0x80000000u; // bit 31
inline constexpr uint32_t kFlagNoUserName = 0x10000000u;    // bit 28

class DocumentTexts final {
public:
    // Flags 0 and every text at its built-in default.
    DocumentTexts();

    uint32_t flags() const { return flags_; }
    bool asksCredentials() const { return (flags_ & kFlagNoCredentials) == 0; }
    bool asksUserName() const { return asksCredentials() && (flags_ & kFlagNoUserName) == 0; }

    // The text under a key of the answer; an unknown key is a programming error (empty text).
    const std::string& text(std::string_view key) const;

    // Parses a whole -internalguicall answer. Texts are printed unescaped, so a text
    // holding a line that starts with a key would read as that key: any key seen twice
    // or out of order, a missing key, or a malformed flags line makes the answer
    // damaged (nullopt), never a text in the wrong slot.
    static std::optional<DocumentTexts> parse(std::string_view answer);

private:
    uint32_t flags_ = 0;
    std::array<std::string, cli::kDefaultMessageCount> texts_;
};

// The code of a "Decoding error code : <code>" line in a decode's output whose
// code, modulo 256, is the reader's exit status (0 to 255).
std::optional<int> parseDecodeErrorCode(std::string_view output, int exitStatus);

// The cause the reader named on standard error (its last "tesmera-readerc: <object>:
// <reason>" line that is no "written" note), without the program's name; empty when
// there is none.
std::string failureCauseLine(std::string_view errors);

// The files a -verbose decode named as written ("tesmera-readerc: <path>: written,
// <n> bytes"), in that order, as the reader wrote the paths (escaped where a name
// holds control characters or is not UTF-8).
std::vector<std::string> writtenFilePaths(std::string_view errors);

// The message of a -geterrorstring answer: the output without its final line end;
// nullopt when the answer is empty.
std::optional<std::string> parseErrorStringAnswer(std::string_view output);

} // namespace gui
