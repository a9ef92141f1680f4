#include "writer/system_random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

namespace writer {

void fillRandom(uint8_t* buffer, size_t length) {
    while (length > 0) {
        const ssize_t got = ::getrandom(buffer, length, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            std::fprintf(stderr, "The system's random source failed: %s\n", std::strerror(errno));
            std::abort();
        }
        buffer += got;
        length -= static_cast<size_t>(got);
    }
}

} // namespace writer
