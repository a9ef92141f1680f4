// The engines by kind, for the code that picks one per stream.
#pragma once

#include "inflate/inflate_engine.h"

#include <memory>

namespace inflating {

enum class InflateEngineKind { kNative, kZlib, kIsal };

// Whether this build carries the ISA-L engine.
bool isalInflateAvailable();

// A fresh engine of the kind; kIsal gives the zlib engine in a build without
// ISA-L. Throws std::bad_alloc when the engine's state cannot be allocated.
std::unique_ptr<InflateEngine> makeInflateEngine(InflateEngineKind kind);

} // namespace inflating
