// The vector-file reader shared by the digest and KDF tests, with the
// project's hex helpers.
#pragma once

#include "tests/support/hex.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace security::test {

using test_support::Bytes;
using test_support::fromHex;
using test_support::toHex;

inline Bytes fromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Lines split at blanks; '#' lines and empty lines are skipped.
inline std::vector<std::vector<std::string>> readVectorFile(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;) {
            row.push_back(field);
        }
        rows.push_back(row);
    }
    return rows;
}

// Splits "a|b||c" at '|', keeping empty pieces.
inline std::vector<std::string> splitBars(const std::string& text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '|') {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

} // namespace security::test
