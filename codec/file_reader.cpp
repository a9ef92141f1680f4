/*
 * Serves a FILE stream block by block from one buffer inside the reader, so each call of nextBlock
 * may overwrite the bytes the previous call returned.
 */
#include "codec/file_reader.h"

#include <cstring>
#include <sys/stat.h>

namespace codec {
namespace {

bool isRegular(FILE* file) {
    struct stat info;
    return file != nullptr && ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// A replay longer than one block is ignored as a whole, not cut, so the copy into block_ cannot
// overrun it.
FileReader::FileReader(FILE* file, const uint8_t* replay, uint32_t replayLength)
    : file_(file), regular_(isRegular(file)), replay_(replay),
      replayLength_(replay == nullptr || replayLength > kBlockSize ? 0 : replayLength) {}

// The replayed bytes begin the first block, which the file then fills up.
const uint8_t* FileReader::nextBlock(uint32_t& length) {
    length = 0;
    const size_t replayed = replayLength_;
    if (replayed > 0) {
        std::memcpy(block_, replay_, replayed);
        replayLength_ = 0;
    }
    // Once the stream has reported its end it is not read again; a replay still waiting goes out
    // as a short block.
    if (file_ == nullptr || std::feof(file_)) {
        length = static_cast<uint32_t>(replayed);
        return replayed > 0 ? block_ : nullptr;
    }
    // With 100 replayed bytes this asks for 3996 more; with a full 4096 it asks for none and the
    // replay alone is the block.
    const size_t got = std::fread(block_ + replayed, 1, kBlockSize - replayed, file_);
    if (std::ferror(file_) || replayed + got == 0) {
        return nullptr;
    }
    length = static_cast<uint32_t>(replayed + got);
    return block_;
}

} // namespace codec
