// EntryDataOutput: with -stdout the entries' bytes own standard output. While
// one lives, descriptor 1 is standard error, so everything the reader says
// goes there, and the entries go to the original standard output.
#pragma once

#include <cstdio>

namespace reader {

class EntryDataOutput final {
public:
    // Flushes standard output, then moves it aside.
    EntryDataOutput();
    ~EntryDataOutput();
    EntryDataOutput(const EntryDataOutput&) = delete;
    EntryDataOutput& operator=(const EntryDataOutput&) = delete;

    // The original standard output; null when it could not be moved.
    std::FILE* stream() const { return stream_; }
    // Why stream() is null: the errno a write to standard output would meet.
    int error() const { return error_; }

private:
    std::FILE* stream_ = nullptr;
    int error_ = 0;
};

} // namespace reader
