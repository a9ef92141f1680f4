// The inflate engines as the decoder drives them (2 KiB chunks in, 4 KiB
// pieces out, through copySection), beside libdeflate and ISA-L's igzip
// decompressing the whole stream in one call; and the extraction writer with
// its 64 KiB buffer against one flush per write. Three inputs, deflated by
// zlib: PDF-like data (text with about 80 % incompressible image data, level
// 6, as the writer makes it), text (level 6), and text in fixed blocks with a
// sync flush every 256 bytes (as a streaming writer with frequent flushes
// makes). TESMERA_BENCH_SCALE=n divides their sizes (256, 128, 16 MiB) by n.
// For ratios run the rows interleaved:
//   bench_inflate --benchmark_filter=Inflate --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "codec/buffered_input.h"
#include "codec/copy_section.h"
#include "codec/file_writer.h"
#include "codec/inflater.h"
#include "codec/memory_reader.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#ifdef TESMERA_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef TESMERA_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A xorshift generator: it advances the caller's state and returns it, so the same seed always
// gives the same sequence. The state must not be zero, because shifts and XORs of zero stay zero
// for good.
uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Turns MiB into bytes and applies the divisor: 256 gives 268435456, or 16777216 with a scale of
// 16. An unset, non-numeric, zero or negative scale counts as 1, since atoi returns 0 for text
// that does not start with a number.
size_t scaled(size_t mib) {
    const char* scale = std::getenv("TESMERA_BENCH_SCALE");
    const size_t divisor = scale != nullptr && std::atoi(scale) > 0 ? std::atoi(scale) : 1;
    return (mib << 20) / divisor;
}

// Words of 2 to 9 letters from a vocabulary of 4000; the first ones far more
// often (each pick the smallest of three).
class Words {
public:
    // The vocabulary is drawn from the same state that later picks advance, so an added or moved
    // call to next() changes all data generated after it.
    explicit Words(uint64_t seed) : state_(seed), words_(4000) {
        for (std::string& word : words_) {
            const size_t length = 2 + next() % 8;
            for (size_t i = 0; i < length; ++i) {
                word.push_back(static_cast<char>('a' + next() % 26));
            }
        }
    }
    uint64_t next() { return nextRandom(state_); }
    // Taking the smallest of three draws favours low indexes: the first tenth of the range is hit
    // with probability 1 - 0.9^3, about 27 %, instead of 10 %. The count must not be zero, as it
    // is the divisor.
    size_t skewed(size_t count) {
        return std::min({next() % count, next() % count, next() % count});
    }
    const std::string& word() { return words_[skewed(words_.size())]; }
    std::string line(size_t fewest, size_t most) {
        std::string text = word();
        // The first word is already in text, so n counts it and the loop adds n - 1 more; line(4,
        // 12) gives 4 to 12 words, both ends included.
        for (size_t n = fewest + next() % (most - fewest + 1); n > 1; --n) {
            text += ' ';
            text += word();
        }
        return text;
    }

private:
    uint64_t state_;
    std::vector<std::string> words_;
};

void append(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// As bench/pdf_like.py makes it: objects, about 30 % of them images of 8 to
// 40 KB of noise, the others page content streams of text operators; 32
// distinct 1 MiB blocks repeated.
Bytes makePdfLike(size_t size) {
    Words words(2026);
    std::vector<Bytes> blocks(32);
    unsigned number = 1;
    for (Bytes& block : blocks) {
        // Whole objects are appended until the block has reached 1 MiB, so it usually overshoots
        // and is cut to size after the loop.
        while (block.size() < (1u << 20)) {
            Bytes body;
            const bool image = words.next() % 10 < 3;
            if (image) {
                // Gives 8000 to 40000 bytes, each the low byte of its own draw, so that deflate
                // finds next to nothing to shorten.
                for (size_t n = 8000 + words.next() % 32001; n > 0; --n) {
                    body.push_back(static_cast<uint8_t>(words.next()));
                }
            } else {
                for (size_t ops = 40 + words.next() % 81; ops > 0; --ops) {
                    char op[160];
                    std::snprintf(op, sizeof op, "BT /F%u %u Tf %u %u Td (",
                                  unsigned(1 + words.next() % 4), unsigned(8 + words.next() % 7),
                                  unsigned(36 + words.next() % 505),
                                  unsigned(36 + words.next() % 725));
                    // Only the operator's fixed start goes through the array; the words are joined
                    // as a std::string, so their length is not bound by it, and op is free for
                    // reuse below.
                    append(body, op + words.line(4, 12) + ") Tj ET\n");
                    if (words.next() % 10 < 3) {
                        std::snprintf(op, sizeof op, "0.%02u 0.%02u 0.%02u rg %u %u %u %u re f\n",
                                      unsigned(words.next() % 100), unsigned(words.next() % 100),
                                      unsigned(words.next() % 100), unsigned(words.next() % 601),
                                      unsigned(words.next() % 801),
                                      unsigned(1 + words.next() % 200),
                                      unsigned(1 + words.next() % 50));
                        append(body, op);
                    }
                }
            }
            char head[128];
            // The head is written after the body because it states the body's length. The object
            // number runs on across blocks, so no two blocks repeat one.
            std::snprintf(head, sizeof head, "%u 0 obj\n<< %s /Length %zu >>\nstream\n", number++,
                          image ? "/Type /XObject /Subtype /Image /Filter /DCTDecode"
                                : "/Type /Page",
                          body.size());
            append(block, head);
            block.insert(block.end(), body.begin(), body.end());
            append(block, "\nendstream\nendobj\n");
        }
        // Cuts the last object, possibly in the middle of its stream, so that all blocks have the
        // same length.
        block.resize(1u << 20);
    }
    Bytes out;
    out.reserve(size);
    append(out, "%PDF-1.7\n");
    // The blocks recur only after 32 MiB, far beyond deflate's 32 KiB window, so the repetition
    // saves generating time without making the data more compressible.
    for (size_t at = 0; out.size() < size; ++at) {
        const Bytes& block = blocks[at % blocks.size()];
        // The last copy is clipped to what is still missing: at 256 MiB the 9 header bytes make
        // the final block 9 bytes short, and the result has exactly the requested size.
        out.insert(out.end(), block.begin(),
                   block.begin() +
                       static_cast<std::ptrdiff_t>(std::min(block.size(), size - out.size())));
    }
    return out;
}

// Text: sentences of 5 to 14 words from 750 of them, the first ones far more
// often, a fifth of them ending a line.
Bytes makeText(size_t size) {
    Words words(1950);
    std::vector<std::string> sentences(750);
    for (std::string& sentence : sentences) {
        sentence = words.line(5, 14) + ".";
    }
    Bytes out;
    // The spare room covers the overshoot of the last sentence, at most 14 * 9 letters, 13 spaces,
    // a full stop and a separator, 141 bytes, so the vector does not reallocate before the final
    // cut.
    out.reserve(size + 256);
    while (out.size() < size) {
        append(out, sentences[words.skewed(sentences.size())]);
        out.push_back(words.next() % 5 == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

// zlib at level 6; with a flush interval, fixed blocks only and a
// Z_SYNC_FLUSH after every that many input bytes.
Bytes deflate(const Bytes& data, size_t flushEvery) {
    z_stream stream{};
    // 15 window bits select the 32 KiB window with zlib header and trailer. Z_FIXED rules out
    // dynamic Huffman codes, which is what makes the flushed input consist of fixed blocks.
    deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, flushEvery > 0 ? Z_FIXED : Z_DEFAULT_STRATEGY);
    // deflateBound reckons with a single finishing call. Each sync flush adds an empty stored
    // block of a few bytes, and a sixteenth of the input allows 16 bytes for each interval of 256.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + data.size() / 16 + 64);
    stream.next_out = out.data();
    // zlib's available counts are 32 bits wide, so input and output must each stay below 4 GiB;
    // the largest input here is 256 MiB.
    stream.avail_out = static_cast<uInt>(out.size());
    // Without an interval the step is the whole input, so the loop runs once and finishes the
    // stream at once.
    const size_t step = flushEvery > 0 ? flushEvery : data.size();
    for (size_t at = 0; at < data.size(); at += step) {
        const size_t length = std::min(step, data.size() - at);
        stream.next_in = const_cast<uint8_t*>(data.data() + at);
        stream.avail_in = static_cast<uInt>(length);
        const bool last = at + length == data.size();
        // Unqualified lookup finds only the function being defined here; zlib's deflate joins
        // through argument-dependent lookup, because z_stream is a global type, and the argument
        // types then select it. Z_FINISH on the last piece closes the stream and writes its
        // checksum.
        deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The plain data and its zlib stream. The size of plain is also the output length each
// decompressor must reach, and an empty plain marks a sample not built yet.
struct Sample {
    Bytes plain;
    Bytes stream;
};

// The values index the samples array below, so a further input needs a larger array as well as its
// own case there.
enum class Input { kPdfLike, kText, kFixedFlushed };

// Builds an input on first use and keeps it until the program ends, so a filtered run pays only
// for the inputs it touches, and the returned reference stays valid between benchmarks.
const Sample& sample(Input input) {
    static Sample samples[3];
    Sample& s = samples[static_cast<int>(input)];
    if (s.plain.empty()) {
        switch (input) {
        case Input::kPdfLike:
            s.plain = makePdfLike(scaled(256));
            s.stream = deflate(s.plain, 0);
            break;
        case Input::kText:
            s.plain = makeText(scaled(128));
            s.stream = deflate(s.plain, 0);
            break;
        case Input::kFixedFlushed:
            s.plain = makeText(scaled(16));
            s.stream = deflate(s.plain, 256);
            break;
        }
    }
    return s;
}

std::string label(const char* name, const Sample& s) {
    char text[96];
    std::snprintf(text, sizeof text, "%s, %zu MiB, deflated to %.0f %%", name, s.plain.size() >> 20,
                  100.0 * static_cast<double>(s.stream.size()) /
                      static_cast<double>(s.plain.size()));
    return text;
}

// Discards the data and counts it, so no output cost blurs the engine's speed. It reports success
// every time, and the total is what inflateWith checks afterwards.
class NullWriter final : public codec::SVWriter {
public:
    bool write(const uint8_t*, uint32_t length) override {
        total += length;
        return true;
    }
    uint64_t total = 0;
};

void inflateWith(benchmark::State& state, Input input, inflating::InflateEngineKind kind) {
    const Sample& s = sample(input);
    for (auto _ : state) {
        // The whole chain is made anew in each iteration, because reading the stream uses it up;
        // its setup is therefore part of the time.
        codec::MemoryReader reader(s.stream.data(), static_cast<uint32_t>(s.stream.size()));
        codec::BufferedInput in(&reader);
        codec::Inflater inflater(false, kind);
        NullWriter writer;
        const int result = codec::copySection(writer, static_cast<uint32_t>(s.stream.size()), in,
                                              inflater, nullptr, nullptr, nullptr);
        // Checks the number of bytes, not their values; a stream that ends early without an error
        // code is caught by the total.
        if (result < 0 || writer.total != s.plain.size()) {
            state.SkipWithError("inflate failed");
            return;
        }
        // Set inside the loop because the name comes from the inflater, which lives only for one
        // iteration.
        state.SetLabel(label(inflater.engineName(), s));
    }
    // Counts decompressed bytes, not stream bytes, in every inflate row, so their rates can be
    // compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
}

void BM_Inflate_Native(benchmark::State& state, Input input) {
    inflateWith(state, input, inflating::InflateEngineKind::kNative);
}
void BM_Inflate_Zlib(benchmark::State& state, Input input) {
    inflateWith(state, input, inflating::InflateEngineKind::kZlib);
}
void BM_Inflate_Isal(benchmark::State& state, Input input) {
    if (!inflating::isalInflateAvailable()) {
        state.SkipWithError("ISA-L is not in this build");
        return;
    }
    inflateWith(state, input, inflating::InflateEngineKind::kIsal);
}

// The peers: the whole stream in one call into one buffer for all of it.
void BM_Inflate_LibdeflateWhole(benchmark::State& state, Input input) {
#ifdef TESMERA_HAVE_LIBDEFLATE
    const Sample& s = sample(input);
    Bytes out(s.plain.size());
    // One decompressor serves all iterations, so its allocation stays out of the time.
    libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t produced = 0;
        const libdeflate_result result = libdeflate_zlib_decompress(
            decompressor, s.stream.data(), s.stream.size(), out.data(), out.size(), &produced);
        if (result != LIBDEFLATE_SUCCESS || produced != s.plain.size()) {
            state.SkipWithError("libdeflate failed");
            // Leaves the loop instead of returning, so that the decompressor below is still freed.
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(decompressor);
    state.SetLabel(label("libdeflate", s));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
#else
    (void)input;
    state.SkipWithError("built without libdeflate (libdeflate-dev)");
#endif
}

void BM_Inflate_IgzipWhole(benchmark::State& state, Input input) {
#ifdef TESMERA_HAVE_ISAL
    const Sample& s = sample(input);
    Bytes out(s.plain.size());
    // The state holds its own window buffer and decoding tables, tens of KiB in all, hence the
    // heap.
    const auto igzip = std::make_unique<inflate_state>();
    for (auto _ : state) {
        // Initialising resets the state that the last stream used up, including crc_flag, so the
        // zlib format has to be selected again after it.
        isal_inflate_init(igzip.get());
        igzip->crc_flag = ISAL_ZLIB;
        igzip->next_in = const_cast<uint8_t*>(s.stream.data());
        igzip->avail_in = static_cast<uint32_t>(s.stream.size());
        igzip->next_out = out.data();
        igzip->avail_out = static_cast<uint32_t>(out.size());
        const int result = isal_inflate(igzip.get());
        // ISAL_DECOMP_OK alone does not say that the stream has ended; the finished block state
        // and the total length together do.
        if (result != ISAL_DECOMP_OK || igzip->block_state != ISAL_BLOCK_FINISH ||
            igzip->total_out != s.plain.size()) {
            state.SkipWithError("igzip failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(label("igzip", s));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
#else
    (void)input;
    state.SkipWithError("built without ISA-L");
#endif
}

// Registers one row for each input. The last statement has no semicolon, because the place of use
// supplies it.
#define TESMERA_INFLATE_ROWS(function)                                                             \
    BENCHMARK_CAPTURE(function, pdf_like, Input::kPdfLike)->Unit(benchmark::kMillisecond);         \
    BENCHMARK_CAPTURE(function, text, Input::kText)->Unit(benchmark::kMillisecond);                \
    BENCHMARK_CAPTURE(function, fixed_flushed, Input::kFixedFlushed)->Unit(benchmark::kMillisecond)
TESMERA_INFLATE_ROWS(BM_Inflate_Native);
TESMERA_INFLATE_ROWS(BM_Inflate_Zlib);
TESMERA_INFLATE_ROWS(BM_Inflate_Isal);
TESMERA_INFLATE_ROWS(BM_Inflate_LibdeflateWhole);
TESMERA_INFLATE_ROWS(BM_Inflate_IgzipWhole);

// 64 MiB in 4 KiB writes to a file in /tmp: through a 64 KiB buffer (as each
// extracted file is now), or with an fflush after every write (as before).
void writeFile(benchmark::State& state, bool flushEach) {
    // Built once and shared by both writer rows. Its size is fixed and does not follow
    // TESMERA_BENCH_SCALE.
    static const Bytes data = makePdfLike(32u << 20);
    constexpr uint32_t kPiece = 4096;
    constexpr size_t kTotal = 64u << 20;
    const std::string path = "/tmp/tesmera_bench_writer.bin";
    // Declared outside the loop because the stream uses this memory until fclose, so it must
    // outlive each open file.
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!flushEach) {
            // Must come before the first write, as setvbuf is only allowed on a stream that has
            // not been used yet.
            std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
        }
        codec::FileWriter writer(file);
        // Makes 64 MiB / 4 KiB = 16384 writes, each followed by a flush in one row, against 1024
        // fillings of the 64 KiB buffer in the other.
        for (size_t done = 0; done < kTotal; done += kPiece) {
            // The modulus keeps offset plus piece within data. It is 8191 * 4096, so offsets stay
            // multiples of 4096 and wrap to 0 after 8191 pieces.
            writer.write(data.data() + done % (data.size() - kPiece), kPiece);
            if (flushEach) {
                std::fflush(file);
            }
        }
        // Closing is inside the timed loop, so writing out what is still buffered counts too.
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
