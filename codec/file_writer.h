// FileWriter: the writer that puts decoded bytes into a FILE stream. The
// extraction writer points it at each entry's file in turn.
#pragma once

#include "codec/sv_stream.h"

#include <cstdint>
#include <cstdio>

namespace codec {

class FileWriter final : public SVWriter {
public:
    // The handle is borrowed and never closed here.
    explicit FileWriter(FILE* file = nullptr) : file_(file) {}

    void setFile(FILE* file) { file_ = file; }
    FILE* file() const { return file_; }

    // False with no file set, when fwrite took fewer bytes than given (those it
    // took stay written), or when the stream has already failed. The bytes
    // stay in the stream's buffer until it fills: a full disk or a file size
    // limit shows at a later write or at the final flush, which the owner of
    // the handle checks when it closes the file.
    bool write(const uint8_t* data, uint32_t length) override;

private:
    FILE* file_;
};

} // namespace codec
