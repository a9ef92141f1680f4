/*
 * Chooses the engine for a decode and drives it: beginDeflatedEntry readies the stream for an
 * entry, then inflate feeds it chunks. Both go through ensureEngine, which builds the engine on
 * first need.
 */
#include "codec/inflater.h"

#include "codec/decode_error.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace codec {
namespace {

using inflating::InflateEngineKind;

// The engines' results are the decode codes of the same failures.
static_assert(int{inflating::kInflateOk} == kDecodeOk);
static_assert(int{inflating::kInflateSinkRefused} == kErrorWrite);
static_assert(int{inflating::kInflateDamaged} == kErrorBadEntry);
static_assert(int{inflating::kInflateOutOfMemory} == kErrorOutOfMemory);

bool environmentAsksFor(const char* engine) {
    const char* choice = std::getenv("TESMERA_INFLATE");
    return choice != nullptr && std::strcmp(choice, engine) == 0;
}

} // namespace

// The environment is read afresh on each call. A request for isa-l without tags or without ISA-L
// in the build ends at the native engine, not at zlib, and so does an unknown value.
inflating::InflateEngineKind chooseInflateEngine(bool tagged) {
    if (environmentAsksFor("zlib")) {
        return InflateEngineKind::kZlib;
    }
    if (tagged && inflating::isalInflateAvailable() && environmentAsksFor("isa-l")) {
        return InflateEngineKind::kIsal;
    }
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

// The engine is built right here, so kind_ keeps its default and ensureEngine has nothing left to
// do.
Inflater::Inflater(bool continuous, const inflating::ZlibAllocator& allocator)
    : engine_(std::make_unique<inflating::ZlibInflateEngine>(allocator)), continuous_(continuous) {}

Inflater::Inflater(bool continuous, inflating::InflateEngineKind kind)
    : kind_(kind), continuous_(continuous) {}

bool Inflater::ensureEngine() {
    if (engine_) {
        return true;
    }
    // Running out of memory becomes a false return; engine_ stays null, so a later call tries
    // again.
    try {
        engine_ = inflating::makeInflateEngine(kind_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A name leaves no room for an error code, so the failure is thrown again.
const char* Inflater::engineName() {
    if (!ensureEngine()) {
        throw std::bad_alloc();
    }
    return engine_->name();
}

int Inflater::beginDeflatedEntry() {
    active_ = true;
    ++counter_;
    if (!engine_) {
        // A new engine begins with a fresh stream.
        return ensureEngine() ? kDecodeOk : kErrorOutOfMemory;
    }
    // The engine's first stream is still fresh at counter 1; from counter 2 on, an independent
    // entry needs a reset, while a continuous document carries its stream on.
    const bool startsNewStream = counter_ > 1 && !continuous_;
    return startsNewStream ? engine_->reset() : kDecodeOk;
}

int Inflater::inflate(uint32_t length, inflating::InflateSink& sink) {
    return inflate(input_, length, sink);
}

int Inflater::inflate(const uint8_t* chunk, uint32_t length, inflating::InflateSink& sink) {
    if (!ensureEngine()) {
        return kErrorOutOfMemory;
    }
    // The result goes out untranslated as a decode code, which holds only while the static_asserts
    // above do.
    return engine_->inflate(chunk, length, sink);
}

} // namespace codec
