/*
 * Reads a borrowed stream into one reused buffer, so the bytes of a block last only until the next
 * call.
 */
#include "codec/file_reader.h"

#include <sys/stat.h>

namespace codec {
namespace {

bool isRegular(FILE* file) {
    struct stat info;
    return file != nullptr && ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

FileReader::FileReader(FILE* file) : file_(file), regular_(isRegular(file)) {}

const uint8_t* FileReader::nextBlock(uint32_t& length) {
    length = 0;
    if (file_ == nullptr || std::feof(file_)) {
        return nullptr;
    }
    const size_t got = std::fread(block_, 1, kBlockSize, file_);
    // A short last read still counts: 5000 bytes give blocks of 4096 and 904, then null.
    if (got == 0 || std::ferror(file_)) {
        return nullptr;
    }
    length = static_cast<uint32_t>(got);
    return block_;
}

} // namespace codec
