#include "codec/file_writer.h"

namespace codec {

bool FileWriter::write(const uint8_t* data, uint32_t length) {
    if (file_ == nullptr) {
        return false;
    }
    const size_t written = std::fwrite(data, 1, length, file_);
    // An error set by an earlier buffer flush stays on the stream; a write
    // after it must not pass for a success.
    return written == length && std::ferror(file_) == 0;
}

} // namespace codec
