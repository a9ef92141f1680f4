// Both inflate engines behind Inflater, side by side: every stream gives the
// same pieces (the empty ones aside) and every damaged header or trailer the
// same code. The ISA-L rows are skipped, and say so, in a build without it.
#include "codec_test_support.h"

#include "codec/copy_section.h"
#include "codec/inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace codec::test {
namespace {

// Feeds zlib streams, whole, split, truncated or altered, through an Inflater built for a chosen
// engine, and compares what comes out. Most tests go through inflateEntries, which chains reader,
// buffered input, Inflater and Collector, and gathers the result code, the bytes and their
// division into writes in an Outcome. One run's Outcome is then held against another engine's or
// against the original data. The truncation test builds the same chain by hand because it has to
// question the Inflater itself, and the last test covers the choice of engine through a
// process-wide environment variable.
struct Outcome {
    int result = 0;
    Bytes bytes;
    std::vector<Bytes> pieces; // the non-empty ones, in order

    // Memberwise, so two outcomes with the same bytes but different write boundaries are unequal;
    // tests that don't care about boundaries compare result and bytes separately.
    bool operator==(const Outcome&) const = default;
};

// Records into an Outcome it only refers to, so the Outcome must be declared before the writer and
// outlive it.
class Collector final : public SVWriter {
public:
    explicit Collector(Outcome& outcome) : outcome_(outcome) {}
    bool write(const uint8_t* data, uint32_t length) override {
        outcome_.bytes.insert(outcome_.bytes.end(), data, data + length);
        // An empty write adds nothing to bytes, and leaving it out of pieces keeps it from making
        // two engines look different.
        if (length > 0) {
            outcome_.pieces.emplace_back(data, data + length);
        }
        return true;
    }

private:
    Outcome& outcome_;
};

// Text with long repeats and a stretch of noise, as a document's pages are.
Bytes pageLikeData(size_t size, uint32_t seed) {
    TestRandom random(seed);
    const std::string line = "BT /F1 12 Tf 72 712 Td (The quick brown fox) Tj ET\n";
    Bytes data;
    while (data.size() < size) {
        // A byte below 40 comes up in about 40 of 256 draws if the bytes are uniform, and then
        // brings 700 bytes of noise; otherwise one 51-byte text line is added. The same seed has
        // to give the same data, as the tests build their expectations from it.
        if (random.bytes(1)[0] < 40) {
            const Bytes noise = random.bytes(700);
            data.insert(data.end(), noise.begin(), noise.end());
        } else {
            data.insert(data.end(), line.begin(), line.end());
        }
    }
    // The loop stops at or past the size, so the last chunk is cut: for size 1 just one byte of it
    // remains.
    data.resize(size);
    return data;
}

// The entries' lengths cut one input into consecutive deflated entries.
Outcome inflateEntries(inflating::InflateEngineKind kind, bool continuous, const Bytes& input,
                       const std::vector<uint32_t>& entryLengths, uint32_t readerBlock = 4096) {
    Outcome outcome;
    Collector writer(outcome);
    SliceReader reader(input, readerBlock);
    BufferedInput source(&reader);
    // One inflater and one buffered source serve all the entries, so whatever the first entry
    // leaves behind is what the second one starts from.
    Inflater inflater(continuous, kind);
    for (const uint32_t length : entryLengths) {
        const int begun = inflater.beginDeflatedEntry();
        if (begun != kDecodeOk) {
            outcome.result = begun;
            return outcome;
        }
        const int copied = copySection(writer, length, source, inflater, nullptr, nullptr, nullptr);
        // Only a negative value is an error code; anything else leaves result at 0. Bytes written
        // before a failure stay in the outcome, so they are compared as well.
        if (copied < 0) {
            outcome.result = copied;
            return outcome;
        }
    }
    return outcome;
}

Outcome inflateOne(inflating::InflateEngineKind kind, const Bytes& stream) {
    return inflateEntries(kind, false, stream, {static_cast<uint32_t>(stream.size())});
}

// True means the caller must skip. GTEST_SKIP returns from the function it stands in, so each test
// has to issue it itself.
bool skipWithoutIsal() {
    if (inflating::isalInflateAvailable()) {
        std::printf("[ engines  ] ran: zlib, isa-l\n");
        return false;
    }
    std::printf("[ engines  ] ran: zlib; skipped: isa-l (not in this build)\n");
    return true;
}

TEST(InflateEngines, IntactStreamsGiveTheSamePieces) {
    if (skipWithoutIsal()) {
        GTEST_SKIP() << "ISA-L is not in this build";
    }
    // Level 0 stores the data uncompressed. The 70000 bytes exceed both the 32 KiB deflate window
    // and the 65535 bytes one stored block can hold, so that stream needs several blocks.
    for (const int level : {0, 1, 6, 9}) {
        for (const size_t size : {size_t{1}, size_t{4096}, size_t{70000}}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(size) + " bytes");
            const Bytes data = pageLikeData(size, static_cast<uint32_t>(size + level));
            const Bytes stream = zlibDeflate(data, level);
            const Outcome zlib = inflateOne(inflating::InflateEngineKind::kZlib, stream);
            const Outcome isal = inflateOne(inflating::InflateEngineKind::kIsal, stream);
            EXPECT_EQ(zlib.result, 0);
            EXPECT_EQ(zlib.bytes, data);
            for (const Bytes& piece : zlib.pieces) {
                EXPECT_LE(piece.size(), Inflater::kOutputSize);
            }
            // This includes the piece boundaries, which the checks on bytes above don't cover.
            EXPECT_TRUE(zlib == isal);
        }
    }
}

// One stream cut into two entries at every offset, continuous and not: the
// cut may fall into the header, a block or the trailer.
TEST(InflateEngines, EveryCutGivesTheSameOutcome) {
    if (skipWithoutIsal()) {
        GTEST_SKIP() << "ISA-L is not in this build";
    }
    const Bytes stream = zlibDeflate(pageLikeData(9000, 5), 6);
    const uint32_t size = static_cast<uint32_t>(stream.size());
    for (const bool continuous : {false, true}) {
        // Running from 1 to size - 1 keeps both entries non-empty.
        for (uint32_t cut = 1; cut < size; ++cut) {
            const std::vector<uint32_t> entries{cut, size - cut};
            const Outcome zlib =
                inflateEntries(inflating::InflateEngineKind::kZlib, continuous, stream, entries);
            const Outcome isal =
                inflateEntries(inflating::InflateEngineKind::kIsal, continuous, stream, entries);
            // No particular code is expected, since a cut may make an entry fail; the engines only
            // have to agree. Stopping at the first difference avoids thousands of repeated
            // failures.
            ASSERT_EQ(zlib.result, isal.result)
                << "cut " << cut << (continuous ? " continuous" : "");
            ASSERT_TRUE(zlib.bytes == isal.bytes) << "cut " << cut;
        }
    }
}

// The mask is XORed into the byte at offset, so it must be nonzero to change anything.
struct DamageCase {
    const char* label;
    size_t offset;
    uint8_t mask;
};

TEST(InflateEngines, DamagedHeadersAndTrailersFailAlike) {
    if (skipWithoutIsal()) {
        GTEST_SKIP() << "ISA-L is not in this build";
    }
    const Bytes data = pageLikeData(20000, 9);
    const Bytes stream = zlibDeflate(data, 6);
    // A zlib header is valid when first * 256 + second is a multiple of 31: 0x7785 is 30597, or 31
    // * 987, while 0x789D is 30877 and leaves 1. The low four bits of the first byte are the
    // method, the high four the window size as a power of two less 8, so 0x88 asks for 2^16 bytes.
    // Bit 0x20 of the second byte announces a preset dictionary.
    struct Header {
        const char* label;
        uint8_t first;
        uint8_t second;
    };
    // Each header with a valid check unless the row is about the check.
    const Header headers[] = {
        {"header check wrong", 0x78, 0x9D}, {"method 7", 0x77, 0x85},
        {"window of 64 KiB", 0x88, 0x98},   {"preset dictionary", 0x78, 0xBB},
        {"smallest window", 0x08, 0x1D},
    };
    for (const Header& h : headers) {
        SCOPED_TRACE(h.label);
        Bytes damaged = stream;
        damaged[0] = h.first;
        damaged[1] = h.second;
        const Outcome zlib = inflateOne(inflating::InflateEngineKind::kZlib, damaged);
        const Outcome isal = inflateOne(inflating::InflateEngineKind::kIsal, damaged);
        // Only agreement is required here, because not every row has to be an error: 0x08 0x1D is
        // a well-formed header with a 256-byte window.
        EXPECT_EQ(zlib.result, isal.result);
        EXPECT_TRUE(zlib.bytes == isal.bytes);
    }
    // The Adler-32 is the last four bytes, high byte first, so size - 4 and size - 1 hit its two
    // ends.
    const DamageCase damages[] = {
        {"adler32 wrong", stream.size() - 1, 0x01},
        {"adler32 first byte wrong", stream.size() - 4, 0x80},
        {"first block type 3", 2, 0x06},
    };
    for (const DamageCase& d : damages) {
        SCOPED_TRACE(d.label);
        Bytes damaged = stream;
        damaged[d.offset] ^= d.mask;
        const Outcome zlib = inflateOne(inflating::InflateEngineKind::kZlib, damaged);
        const Outcome isal = inflateOne(inflating::InflateEngineKind::kIsal, damaged);
        EXPECT_EQ(zlib.result, kErrorBadEntry);
        EXPECT_EQ(isal.result, kErrorBadEntry);
    }
}

// Every engine tells a stream that reached its checked end from one whose
// input stopped before it (the trailer or more of it missing), although the
// inflate of both succeeds; a reset starts over.
TEST(InflateEngines, EachTellsWhetherTheStreamReachedItsEnd) {
    const Bytes data = pageLikeData(20000, 5);
    const Bytes stream = zlibDeflate(data, 6);
    std::vector<inflating::InflateEngineKind> kinds = {inflating::InflateEngineKind::kNative,
                                                       inflating::InflateEngineKind::kZlib};
    // The other two engines are tested even without ISA-L, so this test adds a row instead of
    // skipping.
    if (inflating::isalInflateAvailable()) {
        kinds.push_back(inflating::InflateEngineKind::kIsal);
    }
    for (const inflating::InflateEngineKind kind : kinds) {
        // The trailer is four bytes: 1 cuts into it, 4 removes exactly all of it, 5 also takes the
        // last byte of the deflate data, and 200 reaches well into that data.
        for (const size_t cut : {size_t{0}, size_t{1}, size_t{4}, size_t{5}, size_t{200}}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ", " + std::to_string(cut) +
                         " bytes cut");
            const Bytes input(stream.begin(), stream.end() - static_cast<ptrdiff_t>(cut));
            Outcome outcome;
            Collector writer(outcome);
            SliceReader reader(input, 4096);
            BufferedInput source(&reader);
            Inflater inflater(false, kind);
            EXPECT_FALSE(inflater.streamEnded()) << "nothing inflated yet";
            ASSERT_EQ(inflater.beginDeflatedEntry(), kDecodeOk);
            // A truncated input must still give a non-negative result, which is why streamEnded is
            // needed to tell the cases apart.
            ASSERT_GE(copySection(writer, static_cast<uint32_t>(input.size()), source, inflater,
                                  nullptr, nullptr, nullptr),
                      0);
            EXPECT_EQ(inflater.streamEnded(), cut == 0);
            ASSERT_EQ(inflater.beginDeflatedEntry(), kDecodeOk); // a fresh stream
            EXPECT_FALSE(inflater.streamEnded());
        }
    }
}

TEST(InflateEngines, TrailingBytesAfterTheStreamAreNeverRead) {
    if (skipWithoutIsal()) {
        GTEST_SKIP() << "ISA-L is not in this build";
    }
    const Bytes data = pageLikeData(5000, 13);
    Bytes stream = zlibDeflate(data, 6);
    const Bytes noise = TestRandom(14).bytes(5000);
    // The entry length passed on covers the noise too, so only the stream's own end can stop the
    // output at the 5000 data bytes.
    stream.insert(stream.end(), noise.begin(), noise.end());
    for (const inflating::InflateEngineKind kind :
         {inflating::InflateEngineKind::kZlib, inflating::InflateEngineKind::kIsal}) {
        const Outcome outcome = inflateOne(kind, stream);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.bytes, data);
    }
}

// zlib by default; ISA-L only when asked for, and only for tagged documents.
TEST(InflateEngines, TheEnvironmentChoosesTheEngine) {
    // Cleared first so that a value inherited from the shell can't decide the result; unset,
    // tagged and untagged documents both get the native engine.
    unsetenv("TESMERA_INFLATE");
    EXPECT_EQ(chooseInflateEngine(true), inflating::InflateEngineKind::kNative);
    EXPECT_EQ(chooseInflateEngine(false), inflating::InflateEngineKind::kNative);
    EXPECT_STREQ(taggedInflateEngineName(), "native");
    // ISA-L only for tagged documents, and only in a build that has it.
    setenv("TESMERA_INFLATE", "isa-l", 1);
    EXPECT_EQ(chooseInflateEngine(false), inflating::InflateEngineKind::kNative);
    const inflating::InflateEngineKind expected = inflating::isalInflateAvailable()
                                                      ? inflating::InflateEngineKind::kIsal
                                                      : inflating::InflateEngineKind::kNative;
    EXPECT_EQ(chooseInflateEngine(true), expected);
    // One name comes from an Inflater given the kind directly, the other from the environment, so
    // the two must not drift apart.
    EXPECT_STREQ(Inflater(false, expected).engineName(), taggedInflateEngineName());
    setenv("TESMERA_INFLATE", "zlib", 1);
    // Unlike isa-l, the value zlib applies to untagged documents as well.
    EXPECT_EQ(chooseInflateEngine(true), inflating::InflateEngineKind::kZlib);
    EXPECT_EQ(chooseInflateEngine(false), inflating::InflateEngineKind::kZlib);
    EXPECT_STREQ(Inflater(false, inflating::InflateEngineKind::kZlib).engineName(), "zlib");
    // The variable belongs to the whole process and would otherwise carry over into later tests.
    // The checks above are EXPECTs, so a failed one still reaches this line.
    unsetenv("TESMERA_INFLATE");
}

} // namespace
} // namespace codec::test
