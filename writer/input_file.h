// An input file opened for one entry. It is opened without waiting and
// examined through the open descriptor, so a FIFO or device swapped in under
// the checked name is refused instead of blocking the writer or being read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace writer {

class InputFile {
public:
    // Opens path; file() is null when that fails (errno set, EINVAL when the
    // path names something other than a regular file). With spooled (a
    // descriptor of a regular file, such as standard input's spool) a copy
    // of that descriptor is read from its start instead. Copies share their
    // position: one at a time.
    explicit InputFile(const std::string& path, int spooled = -1);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::FILE* file() const { return file_; }
    // False when the descriptor no longer shows a regular file.
    bool size(uint64_t& bytes) const;
    // Whether the open failed because the path is no regular file.
    bool notRegular() const { return notRegular_; }

private:
    std::FILE* file_ = nullptr;
    bool notRegular_ = false;
};

} // namespace writer
