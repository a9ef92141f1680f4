#include "codec/file_writer.h"

namespace codec {

bool FileWriter::write(const uint8_t* data, uint32_t length) {
    if (file_ == nullptr) {
        return false;
    }
    const size_t written = std::fwrite(data, 1, length, file_);
    std::fflush(file_);
    return written == length;
}

} // namespace codec
