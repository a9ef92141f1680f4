// Adler-32 (RFC 1950, section 8.2), the check value at the end of a zlib
// stream, in builds for several instruction sets chosen once at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inflating {

// The running Adler-32 of data after adler: zlib's adler32_z(adler, data,
// length) for every length of 1 or more, whatever the start value (the first
// value of a stream is 1). Length 0 returns adler as it is, and data may then
// be null; zlib would reduce a start value with a half of 65521 or more, which
// no value this function returns has.
uint32_t adler32Update(uint32_t adler, const uint8_t* data, size_t length);

// The build adler32Update runs: "avx512", "avx2", "neon" or "zlib".
const char* adler32VariantName();

using Adler32Function = uint32_t (*)(uint32_t adler, const uint8_t* data, size_t length);

// One build. update follows the contract of adler32Update; it is null where
// this binary has no such build (the x86 builds off x86, NEON off arm64), and it may only
// be called when offered is true, i.e. the CPU and the operating system run
// its instructions.
struct Adler32Variant {
    const char* name;
    bool offered;
    Adler32Function update;
};

// Every build, from the most to the least capable; "zlib" (zlib's own
// adler32_z) is last and always offered. For the tests and the benches: the
// product calls adler32Update.
std::vector<Adler32Variant> adler32Variants();

} // namespace inflating
