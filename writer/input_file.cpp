/*
 * Turns a path or a spooled descriptor into a stdio stream that the destructor closes. The type is
 * tested with fstat on the descriptor already open, so the file tested is the file read.
 */
#include "writer/input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace writer {
namespace {

bool isRegular(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool clearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

int openCopy(int spooled) {
    const int fd = ::fcntl(spooled, F_DUPFD_CLOEXEC, 0);
    // Filling the spool leaves the shared offset at its end; without this rewind the first read
    // would find nothing.
    if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

// O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
InputFile::InputFile(const std::string& path, int spooled) {
    const int fd =
        spooled >= 0 ? openCopy(spooled) : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (!isRegular(fd)) {
        ::close(fd);
        notRegular_ = true;
        errno = EINVAL;
        return;
    }
    // fdopen takes the descriptor over only when it succeeds, so after either failure it is closed
    // here, with errno kept for the caller.
    if (!clearNonBlocking(fd) || (file_ = ::fdopen(fd, "rb")) == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
}

InputFile::~InputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool InputFile::size(uint64_t& bytes) const {
    struct stat status;
    if (file_ == nullptr || ::fstat(::fileno(file_), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    bytes = static_cast<uint64_t>(status.st_size);
    return true;
}

} // namespace writer
