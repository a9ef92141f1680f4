#include "codec/inflater.h"

#include "codec/decode_error.h"

#include <new>
#include <stdexcept>

namespace codec {

Inflater::Inflater(bool continuous, const ZlibAllocator& allocator) : continuous_(continuous) {
    stream_.zalloc = allocator.allocate;
    stream_.zfree = allocator.release;
    stream_.opaque = allocator.opaque;
    // inflateInit passes the version of the zlib headers we were built with;
    // zlib accepts any 1.x caller. zlib format, 15-bit window.
    const int result = inflateInit(&stream_);
    if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (result != Z_OK) {
        // Only a zlib library that does not match its headers gets here.
        throw std::logic_error("zlib rejected inflateInit");
    }
}

Inflater::~Inflater() { inflateEnd(&stream_); }

int Inflater::beginDeflatedEntry() {
    active_ = true;
    ++counter_;
    const bool startsNewStream = counter_ > 1 && !continuous_;
    if (!startsNewStream) {
        return kDecodeOk;
    }
    // Whatever the previous stream left unread belongs to the previous entry.
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    const int result = inflateReset(&stream_);
    return result == Z_OK ? kDecodeOk : inflateErrorCode(result);
}

int inflateErrorCode(int zlibResult) {
    const bool outOfResources = zlibResult == Z_MEM_ERROR || zlibResult == Z_BUF_ERROR;
    return outOfResources ? kErrorOutOfMemory : kErrorBadEntry;
}

} // namespace codec
