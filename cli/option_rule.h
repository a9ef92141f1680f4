// Command-line options as both programs write them: a lower-case word after
// one "-", a value after "=". Each program lists its options in a table of
// rules over its own options struct; findOption tries them in order.
#pragma once

#include <cstddef>

namespace cli {

// Whether argument is the option name: it must start with name and then end
// or continue with "=". value is the text after "=", or null when there is none.
bool matchOption(const char* argument, const char* name, const char*& value);

enum class OptionKind {
    help,     // acted on at once
    fullHelp, // "--help": every option, acted on at once
    version,  // acted on at once
    flag,     // sets a bool member
    value,    // stores the text after "=" in a member
    list,     // the program collects the text after "=" itself
};

template <typename Options> struct OptionRule {
    const char* name;
    OptionKind kind;
    bool Options::*flag;
    const char* Options::*value;
};

// The first rule whose name argument matches, with value as matchOption sets
// it; null when none does.
template <typename Options, size_t N>
const OptionRule<Options>* findOption(const OptionRule<Options> (&rules)[N], const char* argument,
                                      const char*& value) {
    for (const OptionRule<Options>& rule : rules) {
        if (matchOption(argument, rule.name, value)) {
            return &rule;
        }
    }
    return nullptr;
}

// How far argument's option name (the text before any "=") is from name:
// the edits (a letter added, dropped, changed, or two neighbours swapped),
// letters compared without case. A name the argument merely repeats with one
// "-" more ("--list" for "-list") is one edit away.
size_t optionDistance(const char* argument, const char* name);

// Whether argument reads as a misspelt option: near enough to name that a
// person meant it.
bool closeEnough(const char* argument, const char* name);

// The rule a misspelt argument most likely meant (the first of the nearest),
// or null when none is close enough.
template <typename Options, size_t N>
const char* suggestOption(const OptionRule<Options> (&rules)[N], const char* argument) {
    const char* best = nullptr;
    size_t bestDistance = 0;
    for (const OptionRule<Options>& rule : rules) {
        const size_t distance = optionDistance(argument, rule.name);
        if (closeEnough(argument, rule.name) && (best == nullptr || distance < bestDistance)) {
            best = rule.name;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace cli
