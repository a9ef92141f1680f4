#include "reader/version_info.h"

#include <cstdio>
#include <zlib.h>

namespace reader {
namespace {

const char* compilerDescription() {
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#else
    return "unknown compiler";
#endif
}

} // namespace

void printVersionInfo() {
    std::printf("tesmera-readerc %s\n", TESMERA_READER_VERSION);
    std::printf("compiler: %s, C++ %ld\n", compilerDescription(), static_cast<long>(__cplusplus));
    std::printf("zlib: %s\n", zlibVersion());
}

} // namespace reader
