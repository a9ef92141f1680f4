/*
 * Compares one argument with an option name and points value into the argument itself, without
 * copying.
 */
#include "cli/option_rule.h"

#include <cstring>

namespace cli {

bool matchOption(const char* argument, const char* name, const char*& value) {
    const size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0) {
        return false;
    }
    if (argument[length] == '\0') {
        value = nullptr;
        return true;
    }
    if (argument[length] == '=') {
        value = argument + length + 1;
        return true;
    }
    // Only the prefix matched: "-helper" is not "-help".
    return false;
}

} // namespace cli
