#include "feed_differential.h"

#include "engine_differential.h"

#include "codec/decode_error.h"
#include "inflate/native_inflate_engine.h"
#include "inflate/zlib_inflate_engine.h"
#include "tests/support/deflate_bits.h"
#include "tests/support/stepwise_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace codec::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// What one inflate call gave.
struct Call {
    int code = 0;
    std::vector<Bytes> pieces;
    bool operator==(const Call&) const = default;
};

class PieceRecorder final : public inflating::InflateSink {
public:
    explicit PieceRecorder(Call& call) : call_(call) {}
    bool take(const uint8_t* data, uint32_t length) override {
        call_.pieces.emplace_back(data, data + length);
        return true;
    }

private:
    Call& call_;
};

// Grants zlib a fixed number of allocations (unlimited when negative).
struct RationedMemory {
    int left = -1;
    static voidpf allocate(voidpf self, uInt items, uInt size) {
        auto* memory = static_cast<RationedMemory*>(self);
        if (memory->left == 0) {
            return Z_NULL;
        }
        if (memory->left > 0) {
            --memory->left;
        }
        return std::malloc(size_t{items} * size);
    }
    static void release(voidpf, voidpf block) { std::free(block); }
    inflating::ZlibAllocator allocator() { return {&allocate, &release, this}; }
};

struct Feed {
    Bytes input;
    std::vector<std::vector<uint32_t>> entries; // each entry's chunk lengths
    bool continuous = false;
    int allocations = -1;
};

// Runs the feed as the decoder would: a reset before every entry after the
// first unless continuous, one call per chunk, stopping at the first failure.
std::vector<Call> run(inflating::InflateEngine& engine, const Feed& feed) {
    std::vector<Call> calls;
    size_t at = 0;
    for (size_t e = 0; e < feed.entries.size(); ++e) {
        if (e > 0 && !feed.continuous) {
            const int code = engine.reset();
            if (code != kDecodeOk) {
                calls.push_back({code, {}});
                return calls;
            }
        }
        for (const uint32_t length : feed.entries[e]) {
            // A copy of the chunk per call, as the decoder decrypts each into
            // its one buffer: a stale pointer into old input would show.
            static thread_local Bytes chunk;
            chunk.assign(feed.input.begin() + at, feed.input.begin() + at + length);
            at += length;
            Call call;
            PieceRecorder recorder(call);
            call.code = engine.inflate(chunk.data(), length, recorder);
            std::fill(chunk.begin(), chunk.end(), 0xA5);
            calls.push_back(std::move(call));
            if (calls.back().code != kDecodeOk) {
                return calls;
            }
        }
    }
    return calls;
}

std::string describe(const std::vector<Call>& calls, size_t i) {
    if (i >= calls.size()) {
        return "no call";
    }
    std::string text = "code ";
    text += std::to_string(calls[i].code);
    text += ", pieces";
    for (const Bytes& piece : calls[i].pieces) {
        text += ' ';
        text += std::to_string(piece.size());
    }
    return text;
}

std::string compareFeed(const Feed& feed, bool native) {
    RationedMemory ours{feed.allocations};
    RationedMemory theirs{feed.allocations};
    std::unique_ptr<inflating::InflateEngine> engine;
    std::unique_ptr<inflating::InflateEngine> reference;
    bool engineThrew = false;
    bool referenceThrew = false;
    try {
        if (native) {
            engine = std::make_unique<inflating::NativeInflateEngine>();
        } else {
            engine = std::make_unique<inflating::ZlibInflateEngine>(ours.allocator());
        }
    } catch (const std::bad_alloc&) {
        engineThrew = true;
    }
    try {
        reference = std::make_unique<test_support::StepwiseZlibEngine>(theirs.allocator());
    } catch (const std::bad_alloc&) {
        referenceThrew = true;
    }
    if (engineThrew || referenceThrew) {
        return engineThrew == referenceThrew ? "" : "only one engine could not start";
    }
    const std::vector<Call> got = run(*engine, feed);
    const std::vector<Call> want = run(*reference, feed);
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        if (i >= got.size() || i >= want.size() || !(got[i] == want[i])) {
            return std::string(engine->name()) + " call " + std::to_string(i) + ": engine " +
                   describe(got, i) + "; stepwise " + describe(want, i);
        }
    }
    return {};
}

// The zlib engine always; the native one where zlib's memory is not rationed
// (it takes all of its own up front).
std::string compareFeed(const Feed& feed) {
    std::string problem = compareFeed(feed, false);
    if (problem.empty() && feed.allocations < 0) {
        problem = compareFeed(feed, true);
    }
    return problem;
}

// Content that deflates to very different shapes.
Bytes content(uint64_t& random, size_t size) {
    Bytes out;
    out.reserve(size);
    const uint32_t kind = below(random, 4);
    static const char* const kWords[] = {"BT ", "ET\n", "/F1 12 Tf ", "(tesmera) Tj ",
                                         "0 0 612 792 re f\n"};
    while (out.size() < size) {
        switch (kind == 3 ? below(random, 3) : kind) {
        case 0: { // text
            const std::string word = kWords[below(random, 5)];
            out.insert(out.end(), word.begin(), word.end());
            break;
        }
        case 1: // long runs: little input, much output
            out.insert(out.end(), 1 + below(random, 5000), static_cast<uint8_t>(below(random, 3)));
            break;
        default: // noise
            for (uint32_t i = below(random, 600); i > 0; --i) {
                out.push_back(static_cast<uint8_t>(nextRandom(random)));
            }
            break;
        }
    }
    out.resize(size);
    return out;
}

// Deflates data as a zlib stream; with `open` the stream is left unfinished
// after a sync flush (byte-aligned, every byte of data decodable).
Bytes deflateStream(const Bytes& data, int level, int strategy, bool open, uint64_t& random) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64 + data.size() / 8);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    size_t at = 0;
    while (at < data.size()) {
        // Now and then a sync flush inside the stream.
        const size_t step = std::min(data.size() - at, size_t{1} + below(random, 70000));
        stream.next_in = const_cast<Bytef*>(data.data() + at);
        stream.avail_in = static_cast<uInt>(step);
        at += step;
        deflate(&stream, at == data.size() ? (open ? Z_SYNC_FLUSH : Z_FINISH)
                                           : (below(random, 3) == 0 ? Z_SYNC_FLUSH : Z_NO_FLUSH));
    }
    if (data.empty()) {
        deflate(&stream, open ? Z_SYNC_FLUSH : Z_FINISH);
    }
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

using test_support::BitWriter;

constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Failure { kBlockType, kDistanceCode, kTooFarBack, kTrailer, kCount };

// A stream that decodes `size` bytes of data and then fails as asked.
Bytes failingStream(const Bytes& data, Failure failure, uint64_t& random) {
    if (failure == Failure::kTrailer) {
        Bytes stream = deflateStream(data, 6, Z_DEFAULT_STRATEGY, false, random);
        stream.back() ^= static_cast<uint8_t>(1 + below(random, 255));
        return stream;
    }
    Bytes stream = deflateStream(data, 6, Z_DEFAULT_STRATEGY, true, random);
    BitWriter tail;
    switch (failure) {
    case Failure::kBlockType:
        tail.bits(1, 1);
        tail.bits(3, 2);
        break;
    case Failure::kDistanceCode:
        tail.bits(1, 1);
        tail.bits(1, 2);         // fixed codes
        tail.code(0b0000001, 7); // length 3
        tail.code(30, 5);        // no such distance
        break;
    default:
        tail.bits(1, 1);
        tail.bits(1, 2);
        tail.code(0b0000001, 7);
        tail.code(29, 5);    // 24577 and up
        tail.bits(8191, 13); // 32768: before the start of any stream this short
        tail.code(0, 7);     // end of block
        break;
    }
    for (const uint8_t byte : tail.finish()) {
        stream.push_back(byte);
    }
    return stream;
}

std::vector<uint32_t> chunked(uint32_t length, uint32_t chunk) {
    std::vector<uint32_t> chunks;
    for (uint32_t at = 0; at < length; at += chunk) {
        chunks.push_back(std::min(chunk, length - at));
    }
    return chunks;
}

std::vector<uint32_t> randomChunks(uint32_t length, uint64_t& random) {
    const uint32_t shape = below(random, 3);
    if (shape == 0) {
        return chunked(length, 2048);
    }
    std::vector<uint32_t> chunks;
    for (uint32_t at = 0; at < length;) {
        const uint32_t size = std::min(length - at, 1 + below(random, shape == 1 ? 64 : 9000));
        chunks.push_back(size);
        at += size;
    }
    // Now and then one empty chunk, which zlib answers without progress
    // (unless the stream has ended); the feed stops there.
    if (below(random, 20) == 0) {
        const uint32_t at = below(random, static_cast<uint32_t>(chunks.size()) + 1);
        chunks.insert(chunks.begin() + at, 0);
    }
    return chunks;
}

// A zlib header and one block of random bits behind a block type: mostly a
// damaged block header (sizes, code length codes, code lengths, repeats),
// sometimes codes that decode for a while.
Bytes randomBlockStream(uint64_t& random) {
    BitWriter bits;
    bits.bits(0x78, 8);
    bits.bits(0x9C, 8);
    const uint32_t type = below(random, 4) == 0 ? below(random, 2) : 2;
    bits.bits(below(random, 2), 1);
    bits.bits(type, 2);
    if (type == 2) {
        // Table sizes mostly in range, so the code lengths get read.
        bits.bits(below(random, 8) == 0 ? below(random, 32) : below(random, 30), 5);
        bits.bits(below(random, 8) == 0 ? below(random, 32) : below(random, 30), 5);
        const uint32_t codes = below(random, 16);
        bits.bits(codes, 4);
        // Code length code lengths: often a usable set (2, 3 or 4 bits long).
        const bool usable = below(random, 2) == 0;
        for (uint32_t i = 0; i < codes + 4; ++i) {
            bits.bits(usable ? 2 + below(random, 3) : below(random, 8), 3);
        }
    }
    for (uint32_t i = below(random, 400); i > 0; --i) {
        bits.bits(static_cast<uint32_t>(nextRandom(random)), 16);
    }
    return bits.finish();
}

// A real dynamic block with a bit or two flipped in its header: near-valid
// code length sets, repeats running over, a lost end-of-block code.
Bytes damagedHeaderStream(uint64_t& random) {
    const Bytes data = content(random, 200 + below(random, 3000));
    Bytes stream = deflateStream(data, 6 + static_cast<int>(below(random, 4)), Z_DEFAULT_STRATEGY,
                                 false, random);
    const uint32_t span = static_cast<uint32_t>(std::min<size_t>(stream.size(), 90));
    for (uint32_t c = 1 + below(random, 2); c > 0 && span > 2; --c) {
        stream[2 + below(random, span - 2)] ^= static_cast<uint8_t>(1u << below(random, 8));
    }
    return stream;
}

// A complete prefix code over `symbols` of the count symbols (random leaves
// split until there are enough, no longer than longest), as code lengths.
std::vector<uint32_t> completeCode(uint64_t& random, uint32_t count, uint32_t symbols,
                                   uint32_t longest, uint32_t mustHave) {
    std::vector<uint32_t> leaves = {0};
    while (leaves.size() < symbols) {
        const uint32_t at = below(random, static_cast<uint32_t>(leaves.size()));
        if (leaves[at] >= longest) {
            bool any = false;
            for (const uint32_t leaf : leaves) {
                any = any || leaf < longest;
            }
            if (!any) {
                break;
            }
            continue;
        }
        ++leaves[at];
        leaves.push_back(leaves[at]);
    }
    std::vector<uint32_t> lengths(count, 0);
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) {
        order[i] = i;
    }
    for (uint32_t i = count; i > 1; --i) {
        std::swap(order[i - 1], order[below(random, i)]);
    }
    if (mustHave < count) {
        std::swap(*std::find(order.begin(), order.end(), mustHave), order[0]);
    }
    for (size_t i = 0; i < leaves.size() && i < count; ++i) {
        lengths[order[i]] = leaves.size() == 1 ? 1 : leaves[i];
    }
    return lengths;
}

using test_support::canonicalCodes;

// A dynamic block header built field by field, with one fault chosen at
// random (or none): sizes out of range, a code length code that is broken
// or empty, literal or distance sets that are incomplete, over-subscribed,
// empty or lack the end-of-block code, a repeat first or past the end, or a
// header cut short. Random data bits follow.
Bytes builtHeaderStream(uint64_t& random) {
    const uint32_t fault = below(random, 14);
    BitWriter bits;
    bits.bits(0x78, 8);
    bits.bits(0x9C, 8);
    bits.bits(below(random, 2), 1);
    bits.bits(2, 2);
    uint32_t literalCount = 257 + below(random, 30);
    uint32_t distanceCount = 1 + below(random, 30);
    if (fault == 0) {
        literalCount = 287 + below(random, 2);
    } else if (fault == 1) {
        distanceCount = 31 + below(random, 2);
    }
    std::vector<uint32_t> literals =
        completeCode(random, literalCount, 2 + below(random, literalCount - 1), 15, 256);
    std::vector<uint32_t> distances =
        completeCode(random, distanceCount, 1 + below(random, distanceCount), 15, distanceCount);
    switch (fault) {
    case 2: // incomplete literals: one code dropped
        for (uint32_t& length : literals) {
            if (length != 0 && &length != &literals[256]) {
                length = 0;
                break;
            }
        }
        break;
    case 3: // over-subscribed: one more code
        for (uint32_t& length : literals) {
            if (length == 0) {
                length = 1 + below(random, 15);
                break;
            }
        }
        break;
    case 4:
        literals[256] = 0;
        break;
    case 5:
        std::fill(distances.begin(), distances.end(), 0);
        break;
    case 6: // one distance code of one bit: allowed, its other bit invalid
        std::fill(distances.begin(), distances.end(), 0);
        distances[below(random, distanceCount)] = 1;
        break;
    case 7: // the end-of-block code alone, one bit long
        std::fill(literals.begin(), literals.end(), 0);
        literals[256] = 1;
        break;
    case 8: // incomplete distances
        for (uint32_t& length : distances) {
            if (length > 1) {
                length = 0;
                break;
            }
        }
        break;
    default:
        break;
    }
    // The lengths as code length symbols, runs folded into repeats.
    std::vector<uint32_t> all = literals;
    all.insert(all.end(), distances.begin(), distances.end());
    std::vector<std::pair<uint32_t, uint32_t>> symbols; // symbol, extra value
    for (size_t i = 0; i < all.size();) {
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i] && run < 138) {
            ++run;
        }
        if (all[i] == 0 && run >= 11) {
            symbols.push_back({18, static_cast<uint32_t>(run - 11)});
        } else if (all[i] == 0 && run >= 3) {
            run = std::min<size_t>(run, 10);
            symbols.push_back({17, static_cast<uint32_t>(run - 3)});
        } else if (i > 0 && all[i] == all[i - 1] && run >= 3) {
            run = std::min<size_t>(run, 6);
            symbols.push_back({16, static_cast<uint32_t>(run - 3)});
        } else {
            run = 1;
            symbols.push_back({all[i], 0});
        }
        i += run;
    }
    if (fault == 9) {
        symbols.insert(symbols.begin(), {16, below(random, 4)});
    } else if (fault == 10) {
        symbols.push_back({below(random, 2) == 0 ? 17u : 18u, 0});
    } else if (fault == 11 && symbols.size() > 1) {
        symbols.resize(below(random, static_cast<uint32_t>(symbols.size())));
    }
    std::vector<uint32_t> codeLengths = completeCode(random, 19, 2 + below(random, 18), 7, 19);
    for (const auto& [symbol, extra] : symbols) {
        if (codeLengths[symbol] == 0) {
            codeLengths[symbol] = 7; // every symbol used needs a code
        }
    }
    if (fault == 12) {
        codeLengths[below(random, 19)] = 0;
    } else if (fault == 13) {
        std::fill(codeLengths.begin(), codeLengths.end(), 0);
    }
    const std::vector<uint32_t> codes = canonicalCodes(codeLengths);
    bits.bits(literalCount - 257, 5);
    bits.bits(distanceCount - 1, 5);
    bits.bits(15, 4);
    for (const uint8_t symbol : kOrder) {
        bits.bits(codeLengths[symbol], 3);
    }
    for (const auto& [symbol, extra] : symbols) {
        bits.code(codes[symbol], static_cast<int>(std::max<uint32_t>(codeLengths[symbol], 1)));
        bits.bits(extra, symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0);
    }
    for (uint32_t i = below(random, 200); i > 0; --i) {
        bits.bits(static_cast<uint32_t>(nextRandom(random)), 16);
    }
    return bits.finish();
}

} // namespace

std::string runFeedCase(uint64_t& random) {
    Feed feed;
    feed.continuous = below(random, 3) == 0;
    const uint32_t streams = 1 + below(random, 3);
    std::vector<uint32_t> entryLengths;
    for (uint32_t s = 0; s < streams; ++s) {
        const Bytes data =
            content(random, below(random, 4) == 0 ? below(random, 300) : below(random, 300000));
        Bytes stream;
        const uint32_t shape = below(random, 8);
        if (shape < 2) {
            stream = failingStream(data, static_cast<Failure>(below(random, 4)), random);
        } else if (shape < 3) {
            stream =
                below(random, 2) == 0 ? randomBlockStream(random) : damagedHeaderStream(random);
        } else if (shape < 5) {
            stream = builtHeaderStream(random);
        } else {
            static const int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE,
                                              Z_FIXED};
            stream = deflateStream(data, static_cast<int>(below(random, 10)),
                                   kStrategies[below(random, 5)], false, random);
        }
        if (below(random, 2) == 0) {
            damageStream(stream, random);
        }
        // Sometimes the next bytes run on past the stream's end in the same entry.
        if (below(random, 5) == 0) {
            const Bytes extra = content(random, below(random, 5000));
            stream.insert(stream.end(), extra.begin(), extra.end());
        }
        feed.input.insert(feed.input.end(), stream.begin(), stream.end());
        entryLengths.push_back(static_cast<uint32_t>(stream.size()));
    }
    for (const uint32_t length : entryLengths) {
        if (length != 0) {
            feed.entries.push_back(randomChunks(length, random));
        }
    }
    feed.allocations = below(random, 8) == 0 ? static_cast<int>(below(random, 3)) : -1;
    return compareFeed(feed);
}

std::string checkInflateFeed(const uint8_t* data, size_t size) {
    if (size < 2) {
        return {};
    }
    Feed feed;
    feed.input.assign(data + 1, data + size);
    const uint32_t chunk = data[0] == 0 ? 2048u : data[0];
    feed.entries = {chunked(static_cast<uint32_t>(feed.input.size()), chunk)};
    return compareFeed(feed);
}

std::string runEdgeFeedCases() {
    uint64_t random = 4096;
    const uint32_t piece = inflating::kInflatePieceSize;
    const uint32_t work = inflating::ZlibInflateEngine::kWorkSize;
    for (int f = 0; f < static_cast<int>(Failure::kCount); ++f) {
        for (const uint32_t edge :
             {0u, piece, 2 * piece, 5 * piece, work - piece, work, 2 * work}) {
            for (const int offset : {-1, 0, 1}) {
                if (static_cast<int64_t>(edge) + offset < 0) {
                    continue;
                }
                const uint32_t size = edge + offset;
                // Runs, so that everything up to the failure sits in the first chunk.
                Bytes data(size);
                for (uint32_t i = 0; i < size; ++i) {
                    data[i] = static_cast<uint8_t>("tesmera"[(i / 1000) % 7]);
                }
                const Bytes stream = failingStream(data, static_cast<Failure>(f), random);
                const uint32_t length = static_cast<uint32_t>(stream.size());
                for (const int allocations : {-1, 1}) {
                    for (const uint32_t chunk : {length, 2048u, 7u}) {
                        Feed feed;
                        feed.input = stream;
                        feed.entries = {chunked(length, chunk)};
                        feed.allocations = allocations;
                        const std::string problem = compareFeed(feed);
                        if (!problem.empty()) {
                            return "failure " + std::to_string(f) + " after " +
                                   std::to_string(size) + " bytes, chunks of " +
                                   std::to_string(chunk) + ", allocations " +
                                   std::to_string(allocations) + ": " + problem;
                        }
                    }
                }
            }
        }
    }
    return {};
}

} // namespace codec::fuzz
