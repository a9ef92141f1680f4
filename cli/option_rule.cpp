/*
 * Matches arguments to option names exactly, and measures by edit distance how near a misspelt one
 * comes. matchOption respects case and splits off the value; the distance functions ignore case
 * and anything from the first "=". Both lengths are capped at 64, which keeps the distance table
 * within 65 by 65 cells.
 */
#include "cli/option_rule.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace cli {
namespace {

// Option names are short, so the longest one considered bounds the work.
constexpr size_t kLongestCompared = 64;

size_t nameLengthOf(const char* argument) {
    const char* equals = std::strchr(argument, '=');
    const size_t length =
        equals == nullptr ? std::strlen(argument) : static_cast<size_t>(equals - argument);
    return std::min(length, kLongestCompared);
}

bool sameLetter(char a, char b) {
    // tolower is undefined for negative values other than EOF, hence the casts.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// The optimal string alignment distance (Levenshtein with swaps of neighbours).
size_t editDistance(const char* a, size_t aLength, const char* b, size_t bLength) {
    // d[i][j] is the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<size_t>> d(aLength + 1, std::vector<size_t>(bLength + 1));
    for (size_t i = 0; i <= aLength; ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= bLength; ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= aLength; ++i) {
        for (size_t j = 1; j <= bLength; ++j) {
            const size_t change = sameLetter(a[i - 1], b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            const bool swapped =
                i > 1 && j > 1 && sameLetter(a[i - 1], b[j - 2]) && sameLetter(a[i - 2], b[j - 1]);
            // For "-lsit" and "-list", d[4][4] falls from 2 to d[2][2] + 1 = 1.
            if (swapped) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[aLength][bLength];
}

} // namespace

bool matchOption(const char* argument, const char* name, const char*& value) {
    const size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0) {
        return false;
    }
    // The prefix matched, so this index is at most the terminator. "-list=" yields an empty value,
    // not null; "-listing" fails.
    if (argument[length] == '\0') {
        value = nullptr;
        return true;
    }
    if (argument[length] == '=') {
        value = argument + length + 1;
        return true;
    }
    return false;
}

size_t optionDistance(const char* argument, const char* name) {
    return editDistance(argument, nameLengthOf(argument), name,
                        std::min(std::strlen(name), kLongestCompared));
}

// One edit in a short name, two from six letters on ("-lsit" is "-list";
// "-x" is nothing in particular).
bool closeEnough(const char* argument, const char* name) {
    const size_t length = std::min(std::strlen(name), kLongestCompared);
    // The "-" counts: "-list" has five characters and allows one edit.
    const size_t allowed = length >= 6 ? 2 : 1;
    return optionDistance(argument, name) <= allowed;
}

} // namespace cli
