/*
 * Compresses a vector with a single compress2 call into a buffer of the worst-case size.
 */
#include "zlib_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace test_support {

static_assert(Z_BEST_COMPRESSION == 9, "the default level in zlib_deflate.h");

std::vector<uint8_t> zlibDeflate(const std::vector<uint8_t>& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    const int result =
        compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
    if (result != Z_OK) {
        ADD_FAILURE() << "compress2 at level " << level << " gave " << result;
        return {};
    }
    // compress2 has changed size from the buffer's capacity to the bytes written, so the unused
    // tail is cut off.
    out.resize(size);
    return out;
}

} // namespace test_support
