/*
 * Null is tested before strchr and strcmp, which need a string; names like ".profile" or "..."
 * pass.
 */
#include "codec/entry_name.h"

#include <cstring>

namespace codec {

bool isPlainFileName(const char* name) {
    const bool empty = name == nullptr || name[0] == '\0';
    if (empty || std::strchr(name, '/') != nullptr) {
        return false;
    }
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

} // namespace codec
