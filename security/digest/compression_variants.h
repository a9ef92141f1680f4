// Every build of the SHA-1 and SHA-256 compressions by variant, so tests and
// benchmarks can compare them within one process. The product never calls
// these: it runs the build chosen once at start (sha1Compress, sha256Compress).
#pragma once

#include "security/digest/digest_variant.h"

#include <cstddef>
#include <cstdint>

namespace security::detail {

using Sha256CompressFunction = void (*)(uint32_t*, const uint8_t*, size_t);
using Sha256ChainFunction = void (*)(const uint32_t*, const uint32_t*, uint32_t*, uint32_t*,
                                     uint32_t);
using Sha1CompressFunction = void (*)(uint32_t*, const uint8_t*, size_t);

// The build for variant, or nullptr when the CPU lacks its instructions or the
// algorithm has no build of that name (SHA-1 has no BMI2 build).
Sha256CompressFunction sha256CompressFor(DigestVariant variant);
Sha256ChainFunction sha256HmacChainFor(DigestVariant variant);
Sha1CompressFunction sha1CompressFor(DigestVariant variant);

} // namespace security::detail
