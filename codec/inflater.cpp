#include "codec/inflater.h"

#include "codec/decode_error.h"

#ifdef TESMERA_HAVE_ISAL
#include "codec/isal_inflate_engine.h"
#endif

#include <cstdlib>
#include <cstring>

namespace codec {
namespace {

bool isalAskedForByEnvironment() {
    const char* choice = std::getenv("TESMERA_INFLATE");
    return choice != nullptr && std::strcmp(choice, "isa-l") == 0;
}

std::unique_ptr<InflateEngine> makeEngine(InflateEngineKind kind) {
#ifdef TESMERA_HAVE_ISAL
    if (kind == InflateEngineKind::kIsal) {
        return std::make_unique<IsalInflateEngine>();
    }
#else
    (void)kind;
#endif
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
    const bool isal = tagged && isalInflateAvailable() && isalAskedForByEnvironment();
    return isal ? InflateEngineKind::kIsal : InflateEngineKind::kZlib;
}

const char* taggedInflateEngineName() {
    return chooseInflateEngine(true) == InflateEngineKind::kIsal ? "isa-l" : "zlib";
}

Inflater::Inflater(bool continuous, const ZlibAllocator& allocator)
    : engine_(std::make_unique<ZlibInflateEngine>(allocator)), continuous_(continuous) {}

Inflater::Inflater(bool continuous, InflateEngineKind kind)
    : engine_(makeEngine(kind)), continuous_(continuous) {}

int Inflater::beginDeflatedEntry() {
    active_ = true;
    ++counter_;
    const bool startsNewStream = counter_ > 1 && !continuous_;
    return startsNewStream ? engine_->reset() : kDecodeOk;
}

int Inflater::inflate(uint32_t length, InflateSink& sink) {
    return engine_->inflate(input_, length, sink);
}

} // namespace codec
