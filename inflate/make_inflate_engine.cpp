/*
 * Builds a caller-owned engine for a requested kind; one build macro decides both the availability
 * answer and whether the ISA-L branch exists.
 */
#include "inflate/make_inflate_engine.h"

#include "inflate/native_inflate_engine.h"
#include "inflate/zlib_inflate_engine.h"

#ifdef TESMERA_HAVE_ISAL
#include "inflate/isal_inflate_engine.h"
#endif

namespace inflating {

bool isalInflateAvailable() {
#ifdef TESMERA_HAVE_ISAL
    return true;
#else
    return false;
#endif
}

std::unique_ptr<InflateEngine> makeInflateEngine(InflateEngineKind kind) {
#ifdef TESMERA_HAVE_ISAL
    if (kind == InflateEngineKind::kIsal) {
        return std::make_unique<IsalInflateEngine>();
    }
#endif
    if (kind == InflateEngineKind::kNative) {
        return std::make_unique<NativeInflateEngine>();
    }
    // Any kind not matched above lands here, so a new enumerator without its own branch silently
    // gets zlib.
    return std::make_unique<ZlibInflateEngine>();
}

} // namespace inflating
