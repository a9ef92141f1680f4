// An anonymous temporary file (created and at once unlinked) that holds an
// entry's deflated bytes until their length is known. Nothing of it can
// outlive the process, however the process ends.
#pragma once

#include <cstdio>
#include <string>

namespace writer {

class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Creates the file in directory. False with message.
    bool create(const std::string& directory, std::string& message);
    // Empties the file and puts its position at the start, for the next entry.
    bool reset();
    std::FILE* file() const { return file_; }

private:
    std::FILE* file_ = nullptr;
};

} // namespace writer
