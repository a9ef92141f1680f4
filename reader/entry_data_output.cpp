/*
 * Duplicates descriptor 1 before pointing it at standard error, so the duplicate still leads to
 * the original output.
 */
#include "reader/entry_data_output.h"

#include <unistd.h>

namespace reader {

EntryDataOutput::EntryDataOutput() {
    std::fflush(stdout);
    const int data = ::dup(STDOUT_FILENO);
    if (data >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
        stream_ = ::fdopen(data, "wb");
    }
    // Without a stream nothing owns the duplicate, so it is closed here.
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
