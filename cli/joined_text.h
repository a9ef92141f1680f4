// Zero-terminated texts joined at compile time, for messages that contain
// the version or the download page of cli/version.h.
#pragma once

#include <array>
#include <cstddef>

namespace cli {

template <size_t... Sizes>
constexpr std::array<char, (Sizes + ...) - sizeof...(Sizes) + 1>
joinTexts(const char (&... parts)[Sizes]) {
    std::array<char, (Sizes + ...) - sizeof...(Sizes) + 1> joined = {};
    size_t at = 0;
    const auto append = [&](const char* part, size_t size) {
        for (size_t index = 0; index + 1 < size; ++index) {
            joined[at++] = part[index];
        }
    };
    (append(parts, Sizes), ...);
    joined[at] = '\0';
    return joined;
}

} // namespace cli
