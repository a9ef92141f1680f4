#include "codec/file_writer.h"

namespace codec {

bool FileWriter::write(const uint8_t* data, uint32_t length) {
    if (file_ == nullptr) {
        return false;
    }
    const size_t written = std::fwrite(data, 1, length, file_);
    // A full disk or a file size limit shows up here, when the buffered bytes
    // actually reach the file.
    const bool flushed = std::fflush(file_) == 0;
    return written == length && flushed;
}

} // namespace codec
