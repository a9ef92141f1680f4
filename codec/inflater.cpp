/*
 * Picks an inflate engine from the environment and the document's tags, then drives it for a whole
 * decode. beginDeflatedEntry comes before an entry's chunks, because it decides whether the stream
 * starts afresh. The inflate calls go straight to the engine, whose return code comes back
 * unchanged.
 */
#include "codec/inflater.h"

#include "codec/decode_error.h"
#include "codec/native_inflate_engine.h"

#ifdef TESMERA_HAVE_ISAL
#include "codec/isal_inflate_engine.h"
#endif

#include <cstdlib>
#include <cstring>

namespace codec {
namespace {

bool environmentAsksFor(const char* engine) {
    const char* choice = std::getenv("TESMERA_INFLATE");
    return choice != nullptr && std::strcmp(choice, engine) == 0;
}

std::unique_ptr<InflateEngine> makeEngine(InflateEngineKind kind) {
#ifdef TESMERA_HAVE_ISAL
    if (kind == InflateEngineKind::kIsal) {
        return std::make_unique<IsalInflateEngine>();
    }
#endif
    if (kind == InflateEngineKind::kNative) {
        return std::make_unique<NativeInflateEngine>();
    }
    // Also takes kIsal when the branch above is compiled out, so every kind gets an engine.
    return std::make_unique<ZlibInflateEngine>();
}

} // namespace

bool isalInflateAvailable() {
#ifdef TESMERA_HAVE_ISAL
    return true;
#else
    return false;
#endif
}

InflateEngineKind chooseInflateEngine(bool tagged) {
    if (environmentAsksFor("zlib")) {
        return InflateEngineKind::kZlib;
    }
    if (tagged && isalInflateAvailable() && environmentAsksFor("isa-l")) {
        return InflateEngineKind::kIsal;
    }
    // Reached with the variable unset or unrecognised, and when isa-l is asked for an untagged
    // document or a build without it.
    return InflateEngineKind::kNative;
}

const char* taggedInflateEngineName() {
    switch (chooseInflateEngine(true)) {
    case InflateEngineKind::kZlib:
        return "zlib";
    case InflateEngineKind::kIsal:
        return "isa-l";
    case InflateEngineKind::kNative:
        break;
    }
    return "native";
}

Inflater::Inflater(bool continuous, const ZlibAllocator& allocator)
    : engine_(std::make_unique<ZlibInflateEngine>(allocator)), continuous_(continuous) {}

Inflater::Inflater(bool continuous, InflateEngineKind kind)
    : engine_(makeEngine(kind)), continuous_(continuous) {}

int Inflater::beginDeflatedEntry() {
    active_ = true;
    ++counter_;
    // The first entry uses the stream the engine was built with; of three deflated entries, the
    // second and third reset it. Stored entries leave the counter alone.
    const bool startsNewStream = counter_ > 1 && !continuous_;
    return startsNewStream ? engine_->reset() : kDecodeOk;
}

// length must not exceed kInputSize, the size of input_.
int Inflater::inflate(uint32_t length, InflateSink& sink) {
    return engine_->inflate(input_, length, sink);
}

int Inflater::inflate(const uint8_t* chunk, uint32_t length, InflateSink& sink) {
    return engine_->inflate(chunk, length, sink);
}

} // namespace codec
