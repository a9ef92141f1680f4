// libFuzzer entry point around one of the checks in fuzz_targets.h, chosen
// at build time with TESMERA_FUZZ_CHECK. A broken rule aborts, so libFuzzer
// keeps the input as a crash.
#include "engine_differential.h"
#include "feed_differential.h"
#include "fuzz_targets.h"

#include <cstdio>
#include <cstdlib>

#ifndef TESMERA_FUZZ_CHECK
#error "TESMERA_FUZZ_CHECK names the check this harness runs"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = codec::fuzz::TESMERA_FUZZ_CHECK(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "rule broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
