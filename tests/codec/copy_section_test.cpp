// copySection and the Inflater on their own, without a document around them.
#include "codec_test_support.h"

#include "codec/copy_section.h"
#include "codec/inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <numeric>

namespace codec::test {
namespace {

// Collects what is written twice over: the bytes joined, and the length of each call, so a test
// can check both the content and how it was cut. With refuse set, write fails before anything is
// recorded.
class PieceWriter final : public SVWriter {
public:
    bool write(const uint8_t* data, uint32_t length) override {
        if (refuse) {
            return false;
        }
        pieces.push_back(length);
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    Bytes bytes;
    std::vector<uint32_t> pieces;
    bool refuse = false;
};

// Keeps each padding call as its own entry, so a second call would show in the count, while output
// is joined and compared as a whole.
class WatchingObserver final : public SealvaneCuratorBase {
public:
    void onPadding(const uint8_t* padding, uint32_t length) override {
        paddings.emplace_back(padding, padding + length);
    }
    void onOutput(const uint8_t* data, uint32_t length) override {
        output.insert(output.end(), data, data + length);
    }
    std::vector<Bytes> paddings;
    Bytes output;
};

// Runs one section through a fresh reader and inflater, without cipher or observer. length counts
// the source bytes of the entry, so for deflated content it is the compressed size; the result is
// the number of bytes written out or an error code.
int copy(const Bytes& source, uint32_t length, bool deflated, PieceWriter& writer,
         security::Digest* digest = nullptr, uint32_t readerBlock = 4096) {
    SliceReader reader(source, readerBlock);
    BufferedInput input(&reader);
    Inflater inflater;
    // A fresh Inflater expects deflated data; stored content has to be announced.
    if (!deflated) {
        inflater.beginStoredEntry();
    }
    return copySection(writer, length, input, inflater, nullptr, digest, nullptr);
}

TEST(CopySection, StoredContentGoesOutInChunksOf2048AndIntoTheDigest) {
    const Bytes data = TestRandom(3).bytes(5000);
    PieceWriter writer;
    security::Digest digest(3);
    EXPECT_EQ(copy(data, 5000, false, writer, &digest), 5000);
    EXPECT_EQ(writer.bytes, data);
    EXPECT_EQ((std::vector<uint32_t>{2048, 2048, 904}), writer.pieces);
    Bytes value(32);
    digest.finish(value.data(), 32);
    EXPECT_EQ(value, sha256(data));
}

TEST(CopySection, DeflatedContentComesOutInPiecesOfAtMost4096) {
    Bytes data(10000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 % 251);
    }
    const Bytes deflated = zlibDeflate(data);
    PieceWriter writer;
    EXPECT_EQ(copy(deflated, static_cast<uint32_t>(deflated.size()), true, writer), 10000);
    EXPECT_EQ(writer.bytes, data);
    for (const uint32_t piece : writer.pieces) {
        EXPECT_LE(piece, Inflater::kOutputSize);
    }
    EXPECT_EQ(std::accumulate(writer.pieces.begin(), writer.pieces.end(), 0u), 10000u);
}

// Everything inflate can produce from one entry's bytes belongs to that entry.
// A long match that straddles the 4096-byte buffer when the entry's input has
// just run out leaves output inside zlib; cutting one stream at every offset
// finds those cuts, and each must deliver what a single unbounded call gives.
TEST(CopySection, OutputHeldBackAtAFullBufferIsDrained) {
    // A few hundred input bytes fill several 4096-byte buffers. (Made at full
    // size first: growing the vector with resize draws a false -Warray-bounds
    // from GCC 12 for arm64.)
    Bytes data(30000, 'z');
    // 100 bytes of noise and then a run of 29900 equal bytes: the run is coded as long matches,
    // and these can straddle the end of an output buffer.
    const Bytes noise = TestRandom(11).bytes(100);
    std::copy(noise.begin(), noise.end(), data.begin());
    const Bytes deflated = zlibDeflate(data);
    Bytes reference(data.size());
    for (uint32_t cut = 1; cut <= deflated.size(); ++cut) {
        z_stream stream{};
        ASSERT_EQ(inflateInit(&stream), Z_OK);
        stream.next_in = const_cast<uint8_t*>(deflated.data());
        stream.avail_in = cut;
        stream.next_out = reference.data();
        // Room for all 30000 bytes, so this one call never stops for lack of space; total_out is
        // then the full yield of the cut.
        stream.avail_out = static_cast<uInt>(reference.size());
        inflate(&stream, Z_SYNC_FLUSH);
        const uint32_t expected = static_cast<uint32_t>(stream.total_out);
        inflateEnd(&stream);

        PieceWriter writer;
        ASSERT_EQ(copy(deflated, cut, true, writer), static_cast<int>(expected)) << cut;
        ASSERT_TRUE(std::equal(writer.bytes.begin(), writer.bytes.end(), data.begin())) << cut;
    }
}

TEST(CopySection, PaddingGoesToTheObserverOnceAndOutputAfterEachWrite) {
    auto cipher = security::createCipher(security::kCipherAes);
    cipher->blockCipher()->setKeyLength(16);
    const uint8_t key[16] = {};
    cipher->blockCipher()->setKey(key);
    Bytes plain = stringBytes("hello");
    // 5 content bytes and 11 of 0xAB fill one 16-byte block; the fill value makes the padding
    // recognisable in the check below.
    plain.resize(16, 0xAB);
    Bytes cipherText = plain;
    cipher->encrypt(cipherText.data(), cipherText.data(), 16);

    auto decryptor = security::createCipher(security::kCipherAes);
    decryptor->blockCipher()->setKeyLength(16);
    decryptor->blockCipher()->setKey(key);
    SliceReader reader(cipherText);
    BufferedInput input(&reader);
    Inflater inflater;
    inflater.beginStoredEntry();
    WatchingObserver observer;
    PieceWriter writer;
    // The length given is 5, not 16: copySection has to take the whole cipher block, write the
    // first 5 bytes and hand the other 11 to the observer as padding.
    EXPECT_EQ(copySection(writer, 5, input, inflater, decryptor.get(), nullptr, &observer), 5);
    EXPECT_EQ(writer.bytes, stringBytes("hello"));
    EXPECT_EQ(observer.output, stringBytes("hello"));
    ASSERT_EQ(observer.paddings.size(), 1u);
    EXPECT_EQ(observer.paddings[0], Bytes(11, 0xAB));
}

TEST(CopySection, Failures) {
    const Bytes data = TestRandom(5).bytes(3000);
    PieceWriter writer;
    EXPECT_EQ(copy(data, 3001, false, writer), kErrorTruncated);

    PieceWriter refusing;
    refusing.refuse = true;
    EXPECT_EQ(copy(data, 100, false, refusing), kErrorWrite);
    EXPECT_EQ(copy(zlibDeflate(data), 50, true, refusing), kErrorWrite);

    Bytes broken = zlibDeflate(data);
    // The first two bytes of a zlib stream, read as one big-endian number, must be a multiple of
    // 31. With the usual first byte 0x78 the flip gives 0x87, which adds 15 * 256 = 3840 to that
    // number and leaves a remainder of 27.
    broken[0] ^= 0xFF; // zlib header check fails
    PieceWriter damaged;
    EXPECT_EQ(copy(broken, static_cast<uint32_t>(broken.size()), true, damaged), kErrorBadEntry);
}

TEST(CopySection, EmptyAndOversizedLengthsReadNothing) {
    const Bytes data(64, 1);
    auto cipher = security::createCipher(security::kCipherAes);
    // The two large values cannot be rounded up to a 16-byte block in 32 bits: 0xFFFFFFF8 + 15
    // wraps to 7, which rounds down to 0. They have to be refused before any read, and the cipher
    // is given no key because no block gets as far as decryption.
    for (const uint32_t length : {0u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        SliceReader reader(data);
        BufferedInput input(&reader);
        Inflater inflater;
        inflater.beginStoredEntry();
        PieceWriter writer;
        const int expected = length == 0 ? 0 : kErrorTruncated;
        EXPECT_EQ(copySection(writer, length, input, inflater, cipher.get(), nullptr, nullptr),
                  expected);
        EXPECT_EQ(reader.position(), 0u) << length;
    }
}

// Grants a number of zlib allocations, then refuses.
struct RationedMemory {
    int grants;
    static voidpf allocate(voidpf opaque, uInt items, uInt size) {
        auto* self = static_cast<RationedMemory*>(opaque);
        // The decrement happens on refused calls too, but a count at or below zero stays there, so
        // once refused means refused from then on. With 1 grant the first call gets memory and the
        // second gets null.
        return self->grants-- > 0 ? std::calloc(items, size) : nullptr;
    }
    static void release(voidpf, voidpf address) { std::free(address); }
    // The allocator carries a pointer to this object, so it has to outlive the Inflater that uses
    // it; the test declares it first.
    inflating::ZlibAllocator allocator() { return {&allocate, &release, this}; }
};

TEST(Inflater, RunningOutOfMemory) {
    RationedMemory none{0};
    // With no grant, inflateInit cannot get its state, and the constructor reports that by
    // throwing, having no return value.
    EXPECT_THROW(Inflater(false, none.allocator()), std::bad_alloc);

    // The state is granted, the window (taken on the first inflate) is not.
    RationedMemory stateOnly{1};
    Inflater inflater(false, stateOnly.allocator());
    const Bytes deflated = zlibDeflate(Bytes(5000, 'm'));
    SliceReader reader(deflated);
    BufferedInput input(&reader);
    PieceWriter writer;
    EXPECT_EQ(copySection(writer, static_cast<uint32_t>(deflated.size()), input, inflater, nullptr,
                          nullptr, nullptr),
              kErrorOutOfMemory);
}

TEST(Inflater, ErrorCodesOfZlibResults) {
    EXPECT_EQ(inflating::inflateErrorCode(Z_MEM_ERROR), kErrorOutOfMemory);
    // Z_BUF_ERROR counts as a shortage of memory, not as a damaged entry.
    EXPECT_EQ(inflating::inflateErrorCode(Z_BUF_ERROR), kErrorOutOfMemory);
    EXPECT_EQ(inflating::inflateErrorCode(Z_DATA_ERROR), kErrorBadEntry);
    EXPECT_EQ(inflating::inflateErrorCode(Z_STREAM_ERROR), kErrorBadEntry);
    EXPECT_EQ(inflating::inflateErrorCode(Z_NEED_DICT), kErrorBadEntry);
}

// Two zlib streams, the first cut short inside its entry: an independent
// second entry starts afresh and drops what the first left unread; a
// continuous one goes on with the first stream, which never ends here.
TEST(Inflater, ResetsBetweenIndependentEntriesUnlessContinuous) {
    const Bytes first = TestRandom(21).bytes(6000);
    const Bytes second = TestRandom(22).bytes(3000);
    const Bytes firstStream = zlibDeflate(first);
    const Bytes secondStream = zlibDeflate(second);
    const uint32_t cut = static_cast<uint32_t>(firstStream.size() / 2);
    // The source holds half of the first stream and, straight after it, all of the second; one
    // BufferedInput serves both calls, so the second begins where the first stopped.
    Bytes input(firstStream.begin(), firstStream.begin() + cut);
    input.insert(input.end(), secondStream.begin(), secondStream.end());

    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "independent");
        SliceReader reader(input);
        BufferedInput source(&reader);
        Inflater inflater(continuous);
        PieceWriter firstWriter;
        ASSERT_EQ(inflater.beginDeflatedEntry(), kDecodeOk);
        const int firstResult =
            copySection(firstWriter, cut, source, inflater, nullptr, nullptr, nullptr);
        ASSERT_GT(firstResult, 0);
        EXPECT_TRUE(std::equal(firstWriter.bytes.begin(), firstWriter.bytes.end(), first.begin()));

        PieceWriter secondWriter;
        ASSERT_EQ(inflater.beginDeflatedEntry(), kDecodeOk);
        EXPECT_EQ(inflater.counter(), 2u);
        const int secondResult =
            copySection(secondWriter, static_cast<uint32_t>(secondStream.size()), source, inflater,
                        nullptr, nullptr, nullptr);
        if (continuous) {
            // Only the difference is checked: the second stream's bytes are taken as more of the
            // first, and whether that ends in an error depends on the data.
            EXPECT_NE(secondWriter.bytes, second) << "a continuous stream is never reset";
        } else {
            EXPECT_EQ(secondResult, 3000);
            EXPECT_EQ(secondWriter.bytes, second);
        }
    }
}

} // namespace
} // namespace codec::test
