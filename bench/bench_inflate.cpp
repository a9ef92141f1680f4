// The inflate engines as the decoder drives them (2 KiB chunks in, 4 KiB
// pieces out, through copySection), and the extraction writer with its
// 64 KiB buffer against one flush per write. PDF-like data: text streams with
// some incompressible image data, deflated by zlib at level 6 as the writer does.
#include "codec/buffered_input.h"
#include "codec/copy_section.h"
#include "codec/file_writer.h"
#include "codec/inflater.h"
#include "codec/memory_reader.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

const Bytes& pdfLike() {
    static const Bytes data = [] {
        constexpr size_t kSize = 32u << 20;
        static const char* const kWords[] = {
            "BT", "/F1", "12", "Tf", "72", "712", "Td", "(Tesmera)", "(reader)", "Tj",
            "ET", "0.5", "rg", "re", "f",  "q",   "Q",  "cm",        "(page)",   "(text)"};
        uint64_t state = 2026;
        Bytes out;
        out.reserve(kSize);
        while (out.size() < kSize) {
            if (nextRandom(state) % 100 < 3) { // an image: 8 to 40 KB of noise
                const size_t length = 8000 + nextRandom(state) % 32000;
                for (size_t i = 0; i < length; ++i) {
                    out.push_back(static_cast<uint8_t>(nextRandom(state)));
                }
                continue;
            }
            for (int i = 0; i < 40; ++i) {
                const std::string word = kWords[nextRandom(state) % 20];
                out.insert(out.end(), word.begin(), word.end());
                out.push_back(nextRandom(state) % 7 == 0 ? '\n' : ' ');
            }
        }
        out.resize(kSize);
        return out;
    }();
    return data;
}

const Bytes& pdfLikeDeflated() {
    static const Bytes stream = [] {
        const Bytes& data = pdfLike();
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        Bytes out(size);
        compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6);
        out.resize(size);
        return out;
    }();
    return stream;
}

class NullWriter final : public codec::SVWriter {
public:
    bool write(const uint8_t*, uint32_t length) override {
        total += length;
        return true;
    }
    uint64_t total = 0;
};

void inflateWith(benchmark::State& state, inflating::InflateEngineKind kind) {
    const Bytes& stream = pdfLikeDeflated();
    for (auto _ : state) {
        codec::MemoryReader reader(stream.data(), static_cast<uint32_t>(stream.size()));
        codec::BufferedInput input(&reader);
        codec::Inflater inflater(false, kind);
        NullWriter writer;
        const int result = codec::copySection(writer, static_cast<uint32_t>(stream.size()), input,
                                              inflater, nullptr, nullptr, nullptr);
        if (result < 0 || writer.total != pdfLike().size()) {
            state.SkipWithError("inflate failed");
            return;
        }
        state.SetLabel(inflater.engineName());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pdfLike().size()));
}

void BM_Inflate_Zlib(benchmark::State& state) {
    inflateWith(state, inflating::InflateEngineKind::kZlib);
}
void BM_Inflate_Native(benchmark::State& state) {
    inflateWith(state, inflating::InflateEngineKind::kNative);
}
void BM_Inflate_Isal(benchmark::State& state) {
    if (!inflating::isalInflateAvailable()) {
        state.SkipWithError("ISA-L is not in this build");
        return;
    }
    inflateWith(state, inflating::InflateEngineKind::kIsal);
}
BENCHMARK(BM_Inflate_Native)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Isal)->Unit(benchmark::kMillisecond);

// 64 MiB in 4 KiB writes to a file in /tmp: through a 64 KiB buffer (as each
// extracted file is now), or with an fflush after every write (as before).
void writeFile(benchmark::State& state, bool flushEach) {
    const Bytes& data = pdfLike();
    constexpr uint32_t kPiece = 4096;
    constexpr size_t kTotal = 64u << 20;
    const std::string path = "/tmp/tesmera_bench_writer.bin";
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!flushEach) {
            std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
        }
        codec::FileWriter writer(file);
        for (size_t done = 0; done < kTotal; done += kPiece) {
            writer.write(data.data() + done % (data.size() - kPiece), kPiece);
            if (flushEach) {
                std::fflush(file);
            }
        }
        std::fclose(file);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_FileWriter_Buffered64K(benchmark::State& state) {
    writeFile(state, false);
}
void BM_FileWriter_FlushEachWrite(benchmark::State& state) {
    writeFile(state, true);
}
BENCHMARK(BM_FileWriter_Buffered64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileWriter_FlushEachWrite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
