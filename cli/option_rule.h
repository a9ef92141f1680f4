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
    help,    // acted on at once
    version, // acted on at once
    flag,    // sets a bool member
    value,   // stores the text after "=" in a member
    list,    // the program collects the text after "=" itself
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

} // namespace cli
