#include "reader/entry_data_output.h"

#include <cerrno>

#include <unistd.h>

namespace reader {

EntryDataOutput::EntryDataOutput() {
    std::fflush(stdout);
    const int data = ::dup(STDOUT_FILENO);
    if (data >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
        stream_ = ::fdopen(data, "wb");
    }
    if (stream_ == nullptr) {
        // fdopen refuses a descriptor not open for writing (a closed standard
        // output is held on /dev/null for reading) with EINVAL; a write to it
        // would have met EBADF, and that is what the user is told.
        error_ = errno == EINVAL ? EBADF : errno;
    }
    if (stream_ == nullptr && data >= 0) {
        ::close(data);
    }
}

EntryDataOutput::~EntryDataOutput() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

} // namespace reader
