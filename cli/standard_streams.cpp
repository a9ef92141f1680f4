#include "cli/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

void occupyClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open returns the lowest free descriptor, which is fd itself while
        // the lower ones are open; anything else is moved there. Opened the
        // other way round from its use, so that its reads or writes fail.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

int exitStatusAfterOutput(int status, const char* program) {
    // Past the file size limit the flush then fails with EFBIG, as any
    // refused write does, instead of SIGXFSZ ending the program. It stays
    // ignored: the program ends next, and exit flushes standard output again.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0) {
        return status;
    }
    const char* reason = !flushed && error != 0 ? std::strerror(error) : "a write failed";
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, reason);
    return kExitOutputFailed;
}

} // namespace cli
