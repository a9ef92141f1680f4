// The native engine against the stepwise zlib inflate where its fast loop has
// the least room: chunks shorter than the word it refills from, and streams
// of small blocks, fixed and dynamic, each ended by a sync flush (the fast
// loop begins fixed blocks and skips the flushes' empty stored blocks
// itself); and dynamic block headers cut at every byte, whose code lengths
// are read a word at a time while the input lasts. Every call must give
// zlib's code and pieces.
#include "inflate/native_inflate_engine.h"
#include "tests/support/deflate_bits.h"
#include "tests/support/stepwise_inflate.h"
#include "tests/support/test_random.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <initializer_list>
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

using test_support::BitWriter;
using test_support::canonicalCodes;

// A code length symbol (0-18) and its repeat bits.
struct Step {
    unsigned symbol;
    uint32_t repeat = 0;
};

std::vector<Step> times(size_t count, Step step) {
    return std::vector<Step>(count, step);
}

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const std::vector<Step>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The byte a fixed block writes in 9 bits.
constexpr uint8_t kNineBitLiteral = 200;

// A zlib stream of a fixed block of `shift` 9-bit literals, which shifts
// what follows by 2 + shift bits, then a last dynamic block with 286
// literal/length and 30 distance code lengths sent as steps, the given
// literals (when the steps make literals 0-253 8 bits long, 254-257 9 bits),
// its end code, and the trailer. The code length code has every length from
// 1 to 7, so that steps take from 1 bit (a length of 8) to 14 (a 7-bit
// repeat code and its 7 bits).
Bytes dynamicBlock(const std::vector<Step>& steps, const Bytes& literals, unsigned shift) {
    constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::vector<uint32_t> codeLengthLengths(19, 0);
    using Pairs = std::initializer_list<std::pair<unsigned, unsigned>>;
    for (const auto& [symbol, length] :
         Pairs{{8, 1}, {0, 2}, {16, 3}, {17, 4}, {9, 5}, {1, 6}, {18, 7}, {2, 7}}) {
        codeLengthLengths[symbol] = length;
    }
    const std::vector<uint32_t> codeLengthCodes = canonicalCodes(codeLengthLengths);
    BitWriter packer;
    packer.bits(0x9C78, 16);
    packer.bits(0, 1); // a fixed block, not the last
    packer.bits(1, 2);
    for (unsigned n = 0; n < shift; ++n) {
        packer.code(0x190 + kNineBitLiteral - 144, 9);
    }
    packer.code(0, 7); // its end
    packer.bits(1, 1); // the last block, dynamic
    packer.bits(2, 2);
    packer.bits(286 - 257, 5);
    packer.bits(30 - 1, 5);
    packer.bits(19 - 4, 4);
    for (const unsigned symbol : kOrder) {
        packer.bits(codeLengthLengths[symbol], 3);
    }
    for (const Step& step : steps) {
        packer.code(codeLengthCodes[step.symbol], codeLengthLengths[step.symbol]);
        if (step.symbol >= 16) {
            packer.bits(step.repeat, step.symbol == 16 ? 2 : step.symbol == 17 ? 3 : 7);
        }
    }
    std::vector<uint32_t> literalLengths(286, 0);
    std::fill(literalLengths.begin(), literalLengths.begin() + 254, 8);
    std::fill(literalLengths.begin() + 254, literalLengths.begin() + 258, 9);
    const std::vector<uint32_t> literalCodes = canonicalCodes(literalLengths);
    for (const uint8_t literal : literals) {
        packer.code(literalCodes[literal], literalLengths[literal]);
    }
    packer.code(literalCodes[256], 9);
    Bytes stream = packer.finish();
    Bytes output(shift, kNineBitLiteral);
    output.insert(output.end(), literals.begin(), literals.end());
    const uLong sum = adler32(adler32(0, nullptr, 0), output.data(), output.size());
    for (const unsigned byteShift : {24, 16, 8, 0}) {
        stream.push_back(static_cast<uint8_t>(sum >> byteShift));
    }
    return stream;
}

// Two calls, the stream cut at `at`: each chunk read from the one buffer, so
// that bits taken past a chunk's end would be the stream's true next bits
// (and a fault found a call early), or each from a copy of its own, so that
// AddressSanitizer sees a read past it.
std::vector<Call> feedCutAt(InflateEngine& engine, const Bytes& stream, size_t at, bool copies) {
    std::vector<Call> calls;
    using Span = std::pair<size_t, size_t>;
    for (const auto& [from, to] : {Span{0, at}, Span{at, stream.size()}}) {
        const Bytes copy(stream.begin() + static_cast<std::ptrdiff_t>(from),
                         stream.begin() + static_cast<std::ptrdiff_t>(to));
        Call call;
        Recorder recorder(call);
        call.code = engine.inflate(copies ? copy.data() : stream.data() + from,
                                   static_cast<uint32_t>(to - from), recorder);
        calls.push_back(std::move(call));
        if (calls.back().code != kInflateOk) {
            break;
        }
    }
    return calls;
}

// Code lengths that are good, or fail at a step or once all are read, their
// steps at every bit offset, and the stream cut before each byte: a fault is
// found by the call whose chunk completes its step, as zlib finds it, and
// the state a word-wide reading leaves behind goes on into the codes.
TEST(NativeInflateEngine, DynamicHeadersCutAtEveryByteFailOrDecodeAsZlib) {
    const std::vector<Step> literal8 = times(254, {8});
    // Literals 254-257, then no more literals or lengths, and one distance.
    const std::vector<Step> tail = {{18, 28 - 11}, {1}, {18, 29 - 11}};
    const std::vector<Step> rest = joined({times(4, {9}), tail});
    const Bytes text = {'c', 'u', 't', ' ', 254, 255, 0, 'x'};
    const struct {
        const char* what;
        std::vector<Step> steps;
        bool good;
    } cases[] = {
        {"good", joined({literal8, rest}), true},
        {"good, repeats first",
         joined({{{8}, {16, 3}, {16, 3}, {16, 3}}, times(229, {8}), {{16, 3}}, rest}), true},
        {"a repeat past the last length",
         joined({literal8, times(4, {9}), times(40, {1}), {{18, 127}}}), false},
        {"zeros past the last length", joined({literal8, times(4, {9}), times(54, {1}), {{17, 7}}}),
         false},
        {"a repeat of no length", joined({{{16, 2}}, literal8, rest}), false},
        {"no end code", joined({literal8, {{9}, {9}, {0}, {9}}, tail}), false},
        {"over-subscribed literals",
         joined({literal8, times(5, {9}), {{18, 27 - 11}, {1}, {18, 29 - 11}}}), false},
    };
    NativeInflateEngine native;
    test_support::StepwiseZlibEngine zlib;
    for (const auto& [what, steps, good] : cases) {
        for (unsigned shift = 0; shift < 8; ++shift) {
            const Bytes stream = dynamicBlock(steps, text, shift);
            const std::string where = std::string(what) + ", shifted " + std::to_string(shift);
            native.reset();
            Call call;
            Recorder recorder(call);
            const int code =
                native.inflate(stream.data(), static_cast<uint32_t>(stream.size()), recorder);
            if (good) {
                Bytes output(shift, kNineBitLiteral);
                output.insert(output.end(), text.begin(), text.end());
                EXPECT_TRUE(code == kInflateOk && native.streamEnded()) << where;
                EXPECT_EQ(call.pieces, std::vector<Bytes>{output}) << where;
            } else {
                EXPECT_EQ(code, kInflateDamaged) << where;
            }
            for (size_t at = 1; at < stream.size(); ++at) {
                for (const bool copies : {false, true}) {
                    native.reset();
                    zlib.reset();
                    const std::vector<Call> got = feedCutAt(native, stream, at, copies);
                    const std::vector<Call> want = feedCutAt(zlib, stream, at, copies);
                    ASSERT_EQ(got, want)
                        << where << ", cut at byte " << at << " of " << stream.size() << ": "
                        << got.size() << " calls, the last giving " << got.back().code
                        << " for zlib's " << want.back().code;
                }
            }
        }
    }
}

} // namespace
} // namespace inflating::test
