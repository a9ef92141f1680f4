#include "gui/document_texts.h"

#include <charconv>
#include <limits>
#include <vector>

namespace gui {
namespace {

constexpr std::string_view kSeparator = "<=>";
constexpr std::string_view kFlagsKey = "flags";
constexpr std::string_view kDecodeErrorLabel = "Decoding error code : ";

// Index the flags line would have among the keys: never one a text slot expects.
constexpr size_t kFlagsIndex = std::numeric_limits<size_t>::max();

// Index of the key a line starts with ("key<=>"), kFlagsIndex for "flags",
// or nullopt when the line starts with no key.
std::optional<size_t> keyOfLine(std::string_view line) {
    const size_t separator = line.find(kSeparator);
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view key = line.substr(0, separator);
    if (key == kFlagsKey) {
        return kFlagsIndex;
    }
    for (size_t i = 0; i < cli::kDefaultMessageCount; ++i) {
        if (key == cli::defaultMessages()[i].key) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> parseInteger(std::string_view digits) {
    int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [last, error] = std::from_chars(digits.data(), end, value);
    if (error != std::errc() || last != end || digits.empty()) {
        return std::nullopt;
    }
    return value;
}

// The flags line holds a signed 32-bit number; bit 31 makes it negative.
std::optional<uint32_t> parseFlagsLine(std::string_view line) {
    if (line.substr(0, kFlagsKey.size() + kSeparator.size()) != "flags<=>") {
        return std::nullopt;
    }
    const std::optional<int64_t> value =
        parseInteger(line.substr(kFlagsKey.size() + kSeparator.size()));
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(static_cast<int32_t>(*value));
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            break; // a last line without its line end
        }
        start = end + 1;
    }
    return lines;
}

} // namespace

DocumentTexts::DocumentTexts() {
    for (size_t i = 0; i < cli::kDefaultMessageCount; ++i) {
        texts_[i] = cli::defaultMessages()[i].text;
    }
}

const std::string& DocumentTexts::text(std::string_view key) const {
    static const std::string kNone;
    for (size_t i = 0; i < cli::kDefaultMessageCount; ++i) {
        if (key == cli::defaultMessages()[i].key) {
            return texts_[i];
        }
    }
    return kNone;
}

std::optional<DocumentTexts> DocumentTexts::parse(std::string_view answer) {
    // Every line, the last one included, ends with a line feed.
    if (answer.empty() || answer.back() != '\n') {
        return std::nullopt;
    }
    const std::vector<std::string_view> lines = splitLines(answer);
    DocumentTexts result;
    const std::optional<uint32_t> flags = parseFlagsLine(lines.front());
    if (!flags) {
        return std::nullopt;
    }
    result.flags_ = *flags;

    size_t expected = 0; // index of the key the next key line must carry
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::optional<size_t> key = keyOfLine(lines[i]);
        if (!key) {
            if (expected == 0) {
                return std::nullopt; // text before the first key
            }
            result.texts_[expected - 1].append("\n").append(lines[i]);
            continue;
        }
        if (*key != expected || expected == cli::kDefaultMessageCount) {
            return std::nullopt; // a key again, out of order, or a second flags line
        }
        result.texts_[expected] =
            std::string(lines[i].substr(lines[i].find(kSeparator) + kSeparator.size()));
        ++expected;
    }
    if (expected != cli::kDefaultMessageCount) {
        return std::nullopt;
    }
    return result;
}

std::optional<int> parseDecodeErrorCode(std::string_view output, int exitStatus) {
    for (const std::string_view line : splitLines(output)) {
        // A user-name prompt ("Username: ", no line end) may come first on the line.
        const size_t label = line.find(kDecodeErrorLabel);
        if (label == std::string_view::npos) {
            continue;
        }
        const std::optional<int64_t> code =
            parseInteger(line.substr(label + kDecodeErrorLabel.size()));
        // The message printed after the code may come from the document and hold a line
        // like this one; only the code the exit status confirms is the reader's own.
        const bool confirmed = code && *code < 0 && (*code & 0xff) == exitStatus;
        if (confirmed) {
            return static_cast<int>(*code);
        }
    }
    return std::nullopt;
}

std::string failureCauseLine(std::string_view errors) {
    constexpr std::string_view kProgram = "tesmera-readerc: ";
    constexpr std::string_view kWritten = ": written, ";
    std::string cause;
    for (const std::string_view line : splitLines(errors)) {
        if (line.substr(0, kProgram.size()) != kProgram || line.find(kWritten) != line.npos) {
            continue;
        }
        cause = std::string(line.substr(kProgram.size()));
    }
    return cause;
}

std::vector<std::string> writtenFilePaths(std::string_view errors) {
    constexpr std::string_view kProgram = "tesmera-readerc: ";
    constexpr std::string_view kWritten = ": written, ";
    std::vector<std::string> paths;
    for (const std::string_view line : splitLines(errors)) {
        const size_t written = line.rfind(kWritten);
        if (line.substr(0, kProgram.size()) == kProgram && written != line.npos) {
            paths.emplace_back(line.substr(kProgram.size(), written - kProgram.size()));
        }
    }
    return paths;
}

std::optional<std::string> parseErrorStringAnswer(std::string_view output) {
    if (output.empty()) {
        return std::nullopt;
    }
    if (output.back() == '\n') {
        output.remove_suffix(1);
    }
    return std::string(output);
}

} // namespace gui
