// Wiping of secrets (passwords, keys, schedules, MAC pads) that the compiler
// may not optimise away.
#pragma once

#include <cstddef>
#include <string.h>

namespace security {

inline void secureWipe(void* data, size_t length) {
    if (data != nullptr && length != 0) {
        explicit_bzero(data, length);
    }
}

} // namespace security
