// The native engine against the stepwise zlib inflate where its fast loop has
// the least room: chunks shorter than the word it refills from, and streams
// of small blocks, fixed and dynamic, each ended by a sync flush (the fast
// loop begins fixed blocks and skips the flushes' empty stored blocks
// itself). Every call must give zlib's code and pieces.
#include "inflate/native_inflate_engine.h"
#include "tests/support/stepwise_inflate.h"
#include "tests/support/test_random.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace inflating::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct Call {
    int code = 0;
    std::vector<Bytes> pieces;
    bool operator==(const Call&) const = default;
};

class Recorder final : public InflateSink {
public:
    explicit Recorder(Call& call) : call_(call) {}
    bool take(const uint8_t* data, uint32_t length) override {
        call_.pieces.emplace_back(data, data + length);
        return true;
    }

private:
    Call& call_;
};

// The stream in chunks whose lengths repeat the pattern, each chunk a copy
// of its own (so that no chunk has readable bytes on either side), up to the
// first failing call.
std::vector<Call> feed(InflateEngine& engine, const Bytes& stream,
                       const std::vector<size_t>& pattern) {
    std::vector<Call> calls;
    size_t turn = 0;
    for (size_t at = 0; at < stream.size(); ++turn) {
        const size_t length = std::min(pattern[turn % pattern.size()], stream.size() - at);
        const std::vector<uint8_t> chunk(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                         stream.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        Call call;
        Recorder recorder(call);
        call.code = engine.inflate(chunk.data(), static_cast<uint32_t>(length), recorder);
        calls.push_back(std::move(call));
        if (calls.back().code != kInflateOk) {
            break;
        }
    }
    return calls;
}

// Words and runs: matches of every length and many short distances.
Bytes text(size_t size) {
    test_support::TestRandom random(29);
    static const char* const kWords[] = {"inflate ", "the ", "stream ", "aaaaaaaaaaaa", "ab",
                                         "\n",       "abc",  "fixed ",  "block ",       "xyz"};
    Bytes out;
    while (out.size() < size) {
        const std::string word = kWords[random.next() % 10];
        out.insert(out.end(), word.begin(), word.end());
        if (random.next() % 16 == 0) {
            out.push_back(random.next());
        }
    }
    out.resize(size);
    return out;
}

// zlib level 6 with a sync flush after every `every` bytes, or when `mixed`
// after a random 1 to 2 `every` bytes, zlib's own strategy choosing fixed
// codes for the small blocks and dynamic ones for the larger.
Bytes deflateFlushed(const Bytes& data, size_t every, int strategy, bool mixed) {
    test_support::TestRandom random(every);
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, mixed ? Z_DEFAULT_STRATEGY : strategy),
              Z_OK);
    // A flush adds at most 5 bytes plus a block header and end code.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 8 * data.size() + 1024);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    for (size_t at = 0, length = 0; at < data.size(); at += length) {
        length =
            std::min(mixed ? every + (size_t{random.next()} << 8 | random.next()) % every : every,
                     data.size() - at);
        stream.next_in = const_cast<uint8_t*>(data.data() + at);
        stream.avail_in = static_cast<uInt>(length);
        EXPECT_NE(deflate(&stream, at + length == data.size() ? Z_FINISH : Z_SYNC_FLUSH),
                  Z_STREAM_ERROR);
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void expectZlibsCalls(const Bytes& stream, const std::vector<size_t>& pattern,
                      const std::string& what) {
    NativeInflateEngine native;
    test_support::StepwiseZlibEngine zlib;
    const std::vector<Call> got = feed(native, stream, pattern);
    const std::vector<Call> want = feed(zlib, stream, pattern);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << what << ", call " << i << " of " << got.size();
    }
}

TEST(NativeInflateEngine, ChunksShorterThanAWordGiveZlibsPieces) {
    const Bytes data = text(40000);
    const Bytes streams[] = {deflateFlushed(data, data.size(), Z_DEFAULT_STRATEGY, false),
                             deflateFlushed(data, 256, Z_FIXED, false)};
    const std::vector<std::vector<size_t>> patterns = {{1}, {2}, {3}, {4},          {5},
                                                       {6}, {7}, {8}, {7, 1, 2048}, {300, 3}};
    for (const Bytes& stream : streams) {
        for (const std::vector<size_t>& pattern : patterns) {
            expectZlibsCalls(stream, pattern, "chunks from " + std::to_string(pattern[0]));
        }
    }
}

TEST(NativeInflateEngine, SyncFlushedFixedAndDynamicBlocksGiveZlibsPieces) {
    const Bytes data = text(200000);
    for (const size_t every : {1, 17, 256, 1000, 5000}) {
        for (const bool mixed : {false, true}) {
            const Bytes stream = deflateFlushed(data, every, Z_FIXED, mixed);
            for (const size_t chunk : {2048, 61, 65536}) {
                expectZlibsCalls(stream, {chunk},
                                 "flush every " + std::to_string(every) +
                                     (mixed ? " mixed" : " fixed") + ", chunks of " +
                                     std::to_string(chunk));
            }
        }
    }
}

// A damaged byte in a stream of flushed fixed blocks: the fault is found by
// the same call, after the same pieces, wherever it lands (a code, a block
// header, an empty stored block's lengths).
TEST(NativeInflateEngine, DamageAmongFlushedBlocksFailsWhereZlibFails) {
    const Bytes stream = deflateFlushed(text(20000), 100, Z_FIXED, true);
    test_support::TestRandom random(2329);
    for (int n = 0; n < 300; ++n) {
        Bytes damaged = stream;
        const size_t at = 2 + (size_t{random.next()} << 8 | random.next()) % (damaged.size() - 6);
        damaged[at] ^= static_cast<uint8_t>(1u << (random.next() % 8));
        expectZlibsCalls(damaged, {2048}, "bit flipped at " + std::to_string(at));
        expectZlibsCalls(damaged, {5}, "bit flipped at " + std::to_string(at) + ", 5-byte chunks");
    }
}

} // namespace
} // namespace inflating::test
