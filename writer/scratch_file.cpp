#include "writer/scratch_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace writer {

ScratchFile::~ScratchFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool ScratchFile::create(const std::string& directory, std::string& message) {
    std::string pattern = directory + "/.tesmera-writer-scratch.XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        message = "Could not create a scratch file in [" + directory + "]: " + std::strerror(errno);
        return false;
    }
    ::unlink(pattern.c_str());
    file_ = ::fdopen(fd, "w+b");
    if (file_ == nullptr) {
        message = std::string("Could not open a scratch file: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    return true;
}

bool ScratchFile::reset() {
    if (file_ == nullptr || std::fflush(file_) != 0) {
        return false;
    }
    std::rewind(file_);
    return ::ftruncate(::fileno(file_), 0) == 0;
}

} // namespace writer
