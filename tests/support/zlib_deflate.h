// Data deflated in one call into a zlib stream (RFC 1950), as a document's
// deflated entries hold it: the input the inflate tests decode.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

// The whole of data at the given zlib level (Z_BEST_COMPRESSION when not
// given); a failure of zlib is a test failure, with an empty result.
std::vector<uint8_t> zlibDeflate(const std::vector<uint8_t>& data, int level = 9);

} // namespace test_support
