// How many threads the writer may deflate on.
#pragma once

namespace writer {

// The most -threads accepts, and the most the default can be.
constexpr unsigned kMaxThreads = 256;

// The CPUs this process may run on (its affinity mask, so a taskset or a
// container's limit counts), at least 1 and at most kMaxThreads.
unsigned availableProcessors();

} // namespace writer
