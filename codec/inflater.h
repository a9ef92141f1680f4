// Inflater: the zlib inflate stream (RFC 1950/1951) behind deflated entries,
// with the 2048-byte buffer in which each ciphertext chunk is decrypted and
// the 4096-byte buffer inflate writes into. One Inflater serves a whole
// decode: independent deflated entries reset it, a continuous document keeps
// one stream across all of them.
#pragma once

#include <zlib.h>

#include <cstdint>

namespace codec {

// The memory zlib works with; the defaults are zlib's own (malloc and free).
struct ZlibAllocator {
    alloc_func allocate = Z_NULL;
    free_func release = Z_NULL;
    voidpf opaque = Z_NULL;
};

class Inflater {
public:
    static constexpr uint32_t kInputSize = 2048;
    static constexpr uint32_t kOutputSize = 4096;

    // Throws std::bad_alloc when zlib cannot allocate its state. zlib takes its
    // window later, on the first inflate; failing there is a decode code (-16).
    explicit Inflater(bool continuous = false, const ZlibAllocator& allocator = {});
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Marks the next entry deflated. Every deflated entry after the first one
    // starts a fresh zlib stream unless the inflater is continuous. Returns 0,
    // or the decode code for a failed reset.
    int beginDeflatedEntry();
    // Marks the next entry stored: its content bypasses inflate.
    void beginStoredEntry() { active_ = false; }

    bool active() const { return active_; }
    // Deflated entries begun so far.
    uint32_t counter() const { return counter_; }

    z_stream& stream() { return stream_; }
    uint8_t* input() { return input_; }
    uint8_t* output() { return output_; }

private:
    z_stream stream_{};
    bool active_ = true;
    bool continuous_;
    uint32_t counter_ = 0;
    uint8_t input_[kInputSize];
    uint8_t output_[kOutputSize];
};

// The decode code for a failing zlib result: -16 for memory or buffer errors,
// -8 for everything else.
int inflateErrorCode(int zlibResult);

} // namespace codec
