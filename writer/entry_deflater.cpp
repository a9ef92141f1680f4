#include "writer/entry_deflater.h"

#include <new>
#include <vector>

namespace writer {
namespace {

constexpr size_t kChunkSize = 64 * 1024;

void initialise(z_stream& stream, int level) {
    stream = z_stream{};
    if (deflateInit(&stream, level) != Z_OK) {
        throw std::bad_alloc();
    }
}

// Runs deflate with flush until it has taken all input and, for Z_FINISH,
// ended the stream, for Z_SYNC_FLUSH and Z_NO_FLUSH, left output room over.
bool pump(z_stream& stream, int flush, std::vector<uint8_t>& out, std::FILE* output,
          uint64_t& produced) {
    for (;;) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR) {
            return false;
        }
        const size_t have = out.size() - stream.avail_out;
        if (have != 0 && std::fwrite(out.data(), 1, have, output) != have) {
            return false;
        }
        produced += have;
        if (flush == Z_FINISH ? status == Z_STREAM_END : stream.avail_out != 0) {
            return true;
        }
    }
}

} // namespace

EntryDeflater::EntryDeflater(bool continuous, int level)
    : continuous_(continuous), level_(level) {}

EntryDeflater::~EntryDeflater() {
    if (started_) {
        deflateEnd(&stream_);
    }
    if (savedValid_) {
        deflateEnd(&saved_);
    }
}

DeflateResult EntryDeflater::deflateEntry(std::FILE* input, std::FILE* output, bool endsStream) {
    if (!started_) {
        initialise(stream_, level_);
        started_ = true;
    } else if (!continuous_) {
        deflateReset(&stream_);
    }
    if (continuous_) {
        if (savedValid_) {
            deflateEnd(&saved_);
            savedValid_ = false;
        }
        if (deflateCopy(&saved_, &stream_) != Z_OK) {
            throw std::bad_alloc();
        }
        savedValid_ = true;
    }
    DeflateResult result;
    std::vector<uint8_t> in(kChunkSize);
    std::vector<uint8_t> out(kChunkSize);
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        const size_t got = std::fread(in.data(), 1, in.size(), input);
        if (got == 0) {
            if (std::ferror(input)) {
                result.readFailed = true;
                return result;
            }
            break;
        }
        crc = crc32(crc, in.data(), static_cast<uInt>(got));
        result.inputBytes += got;
        stream_.next_in = in.data();
        stream_.avail_in = static_cast<uInt>(got);
        if (!pump(stream_, Z_NO_FLUSH, out, output, result.outputBytes)) {
            return result;
        }
        if (progress_ != nullptr) {
            progress_->advance(got);
        }
    }
    const bool finish = !continuous_ || endsStream;
    stream_.next_in = in.data();
    stream_.avail_in = 0;
    if (!pump(stream_, finish ? Z_FINISH : Z_SYNC_FLUSH, out, output, result.outputBytes)) {
        return result;
    }
    result.inputCrc = static_cast<uint32_t>(crc);
    result.ok = true;
    return result;
}

void EntryDeflater::undoEntry() {
    if (!continuous_ || !savedValid_) {
        return;
    }
    deflateEnd(&stream_);
    if (deflateCopy(&stream_, &saved_) != Z_OK) {
        throw std::bad_alloc();
    }
}

} // namespace writer
