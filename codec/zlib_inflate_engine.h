// ZlibInflateEngine: zlib's own inflate (15-bit window, zlib header), called
// with Z_SYNC_FLUSH. It serves every decode when the reader is built without
// ISA-L, and always for documents without integrity tags and for the
// information block.
#pragma once

#include "codec/inflate_engine.h"

#include <zlib.h>

namespace codec {

// The memory zlib works with; the defaults are zlib's own (malloc and free).
struct ZlibAllocator {
    alloc_func allocate = Z_NULL;
    free_func release = Z_NULL;
    voidpf opaque = Z_NULL;
};

class ZlibInflateEngine final : public InflateEngine {
public:
    // Throws std::bad_alloc when zlib cannot allocate its state. zlib takes its
    // window later, on the first inflate; failing there is a decode code (-16).
    explicit ZlibInflateEngine(const ZlibAllocator& allocator = {});
    ~ZlibInflateEngine() override;
    ZlibInflateEngine(const ZlibInflateEngine&) = delete;
    ZlibInflateEngine& operator=(const ZlibInflateEngine&) = delete;

    const char* name() const override { return "zlib"; }
    int reset() override;
    int inflate(const uint8_t* chunk, uint32_t length, uint8_t* output, uint32_t outputSize,
                InflateSink& sink) override;

private:
    z_stream stream_{};
};

// The decode code for a failing zlib result: -16 for memory or buffer errors,
// -8 for everything else.
int inflateErrorCode(int zlibResult);

} // namespace codec
