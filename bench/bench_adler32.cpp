// Adler-32 throughput: each build of inflating::adler32Update this CPU offers,
// the dispatched one, and zlib's adler32_z called directly, on 4 KiB and
// 64 KiB buffers.
//   bench_adler32 --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// Compare bytes_per_second of the _max rows (the best repetition).
#include "inflate/adler32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Times Adler-32 update functions through one shared loop: run fills a buffer of the size given by
// the benchmark argument, then feeds it over and over to the function it is handed.
// Adler32_variant looks a build up by name in the library's table and skips the row if the name is
// absent or the CPU does not offer it. The other two rows hand run the library's dispatched entry
// point and a lambda around zlib. The max statistic of the registrations is computed here from the
// repetitions' values, of which there must be at least one, because max_element's result is
// dereferenced.
double highest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

std::vector<uint8_t> makeBuffer(size_t length) {
    std::vector<uint8_t> buffer(length);
    for (size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return buffer;
}

template <typename Function> void run(benchmark::State& state, Function update) {
    const std::vector<uint8_t> buffer = makeBuffer(static_cast<size_t>(state.range(0)));
    uint32_t adler = 1;
    for (auto _ : state) {
        // Each checksum seeds the next call, so the calls form one dependency chain; the start
        // value 1 is the Adler-32 of empty input.
        adler = update(adler, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(adler);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Adler32_variant(benchmark::State& state, const char* name) {
    for (const inflating::Adler32Variant& variant : inflating::adler32Variants()) {
        if (std::strcmp(variant.name, name) != 0) {
            continue;
        }
        // This test has to come before run, which would otherwise call code whose instructions the
        // CPU lacks.
        if (!variant.offered) {
            state.SkipWithError("this CPU lacks the variant's instructions");
            return;
        }
        run(state, variant.update);
        return;
    }
    state.SkipWithError("no such variant");
}

void Adler32_dispatched(benchmark::State& state) {
    run(state, inflating::adler32Update);
    state.SetLabel(inflating::adler32VariantName());
}

void Zlib_adler32_z(benchmark::State& state) {
    run(state, [](uint32_t adler, const uint8_t* data, size_t length) {
        return static_cast<uint32_t>(adler32_z(adler, data, length));
    });
}

BENCHMARK_CAPTURE(Adler32_variant, avx512, "avx512")
    ->Arg(4096)
    ->Arg(65536)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Adler32_variant, avx2, "avx2")
    ->Arg(4096)
    ->Arg(65536)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Adler32_variant, neon, "neon")
    ->Arg(4096)
    ->Arg(65536)
    ->ComputeStatistics("max", highest);
BENCHMARK_CAPTURE(Adler32_variant, zlib, "zlib")
    ->Arg(4096)
    ->Arg(65536)
    ->ComputeStatistics("max", highest);
BENCHMARK(Adler32_dispatched)->Arg(4096)->Arg(65536)->ComputeStatistics("max", highest);
BENCHMARK(Zlib_adler32_z)->Arg(4096)->Arg(65536)->ComputeStatistics("max", highest);

} // namespace

BENCHMARK_MAIN();
