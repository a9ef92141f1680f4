/*
 * Checks the chain that feeds the decoder: a reader hands out blocks of its own size, and
 * BufferedInput joins them into reads of the size the caller asks for. Each test fills a vector
 * with a known pattern, puts a reader over it and compares what comes out with the pattern.
 * Scripted and forwarding readers stand in where a test must choose the block lengths, count the
 * calls or hide the reader's type. A read that comes back short means the end, after which further
 * reads return 0. The readers are also driven directly for their block sizes, starting position
 * and behaviour at the end or on an error.
 */
#include "codec/buffered_input.h"
#include "codec/file_reader.h"
#include "codec/memory_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace codec {
namespace {

// Adding i >> 8 keeps the pattern from repeating every 256 bytes: index 0 gives 0, while index 256
// gives 1792 + 1, which is 1 as a byte. A block delivered twice, or swapped with its neighbour at
// 4096 or 8192, therefore differs from the expected bytes.
std::vector<uint8_t> patternBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    return bytes;
}

struct TempFile {
    // The rewind pushes out the buffered bytes and puts the handle at byte 0; without it a reader
    // would start at the end of the data and find nothing. The destructor closes the handle, which
    // also removes the temporary file.
    explicit TempFile(const std::vector<uint8_t>& bytes) : file(std::tmpfile()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
    }
    ~TempFile() { std::fclose(file); }
    FILE* file;
};

// Hands out blocks of scripted lengths over a byte vector and counts the calls.
class ScriptedReader final : public SVReader {
public:
    // Holds the bytes by reference, so the vector must outlive the reader. The lengths together
    // must not exceed its size, as nextBlock does not check them.
    ScriptedReader(const std::vector<uint8_t>& bytes, std::vector<uint32_t> lengths)
        : bytes_(bytes), lengths_(std::move(lengths)) {}
    // A scripted length of 0 returns a valid pointer with length 0, while running out of lengths
    // returns null. The two ends of a stream can thus be told apart and tested separately.
    const uint8_t* nextBlock(uint32_t& length) override {
        ++calls;
        length = 0;
        if (next_ >= lengths_.size()) {
            return nullptr;
        }
        length = lengths_[next_++];
        const uint8_t* block = bytes_.data() + position_;
        position_ += length;
        return block;
    }
    int calls = 0;

private:
    const std::vector<uint8_t>& bytes_;
    std::vector<uint32_t> lengths_;
    size_t next_ = 0;
    size_t position_ = 0;
};

// A reader that only forwards another one's blocks.
class ForwardingReader final : public SVReader {
public:
    // Hides the MemoryReader behind another type, so BufferedInput has to work through nextBlock
    // alone.
    explicit ForwardingReader(SVReader* inner) : inner_(inner) {}
    const uint8_t* nextBlock(uint32_t& length) override { return inner_->nextBlock(length); }

private:
    SVReader* inner_;
};

// Reads with the counts taken in turn from the pattern until a read comes back
// short, then checks every later read returns 0.
std::vector<uint8_t> drain(BufferedInput& input, const std::vector<uint32_t>& pattern) {
    std::vector<uint8_t> out;
    // A count of 0 can never come back short, so the pattern needs at least one nonzero count or
    // the loop would not end. With {30, 32, 16} a round takes 78 bytes; 128 rounds take 9984 of
    // 10000, and the next request for 30 gets 16 and stops.
    for (size_t i = 0;; ++i) {
        const uint32_t count = pattern[i % pattern.size()];
        std::vector<uint8_t> chunk(count);
        const uint32_t got = input.read(chunk.data(), count);
        EXPECT_LE(got, count);
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        if (got < count) {
            break;
        }
    }
    uint8_t probe[16];
    // Two probes of different sizes show that the end is lasting and does not depend on the size
    // asked for.
    EXPECT_EQ(input.read(probe, sizeof probe), 0u);
    EXPECT_EQ(input.read(probe, 1), 0u);
    return out;
}

enum class Source { File, Memory, ForwardedMemory };

struct DrainCase {
    Source source;
    std::vector<uint32_t> pattern;
};

class BufferedInputDrain : public ::testing::TestWithParam<DrainCase> {};

// All the readers are built for every case, but only the chosen one is read. The forwarding case
// draws on the same MemoryReader, which is still at its start then.
TEST_P(BufferedInputDrain, DeliversTheStreamExactlyWhateverTheRequestSizes) {
    const std::vector<uint8_t> bytes = patternBytes(10000);
    TempFile temp(bytes);
    FileReader fileReader(temp.file);
    MemoryReader memoryReader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ForwardingReader forwarding(&memoryReader);

    SVReader* source = &memoryReader;
    if (GetParam().source == Source::File) {
        source = &fileReader;
    } else if (GetParam().source == Source::ForwardedMemory) {
        source = &forwarding;
    }
    BufferedInput input(source);
    EXPECT_EQ(drain(input, GetParam().pattern), bytes);
}

// The counts sit around the block sizes: 4095, 1 and 4097 meet the file reader's 4096, and 8192
// and 8193 the memory reader's 8192. A count of 10000 takes everything in one full read, so drain
// needs a second read, returning 0, to see the end; 10001 and 20000 come back short at once.
INSTANTIATE_TEST_SUITE_P(
    Patterns, BufferedInputDrain,
    ::testing::Values(DrainCase{Source::File, {30, 32, 16}},
                      DrainCase{Source::Memory, {30, 32, 16}},
                      DrainCase{Source::ForwardedMemory, {30, 32, 16}},
                      DrainCase{Source::File, {0, 30, 0, 16}}, DrainCase{Source::File, {1}},
                      DrainCase{Source::File, {4095, 1, 4097}}, DrainCase{Source::Memory, {8192}},
                      DrainCase{Source::Memory, {8193, 3}}, DrainCase{Source::File, {10000}},
                      DrainCase{Source::Memory, {10001}}, DrainCase{Source::File, {20000}}));

TEST(BufferedInput, RequestCrossingTheEndReturnsWhatRemains) {
    const std::vector<uint8_t> bytes = patternBytes(100);
    MemoryReader reader(bytes.data(), 100);
    BufferedInput input(&reader);
    std::vector<uint8_t> out(64);
    ASSERT_EQ(input.read(out.data(), 64), 64u);
    // 64 of the 100 bytes are gone, so the second request gets 36. The rest of the buffer is left
    // out of the comparison.
    EXPECT_EQ(input.read(out.data(), 64), 36u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 36, bytes.begin() + 64));
    EXPECT_EQ(input.read(out.data(), 1), 0u);
}

TEST(BufferedInput, ZeroByteRequestConsumesNothingAndAsksNothing) {
    const std::vector<uint8_t> bytes = patternBytes(8);
    ScriptedReader reader(bytes, {8});
    BufferedInput input(&reader);
    uint8_t out[8] = {};
    EXPECT_EQ(input.read(out, 0), 0u);
    // No call at all: even the first block is not fetched until a byte is needed.
    EXPECT_EQ(reader.calls, 0);
    ASSERT_EQ(input.read(out, 3), 3u);
    // Asked for in the middle of a block, zero bytes must leave the position alone, or the next
    // five would not continue at byte 3.
    EXPECT_EQ(input.read(out + 3, 0), 0u);
    ASSERT_EQ(input.read(out + 3, 5), 5u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), bytes);
}

TEST(BufferedInput, AsksTheSourceOnlyWhenTheCurrentBlockRunsOut) {
    const std::vector<uint8_t> bytes = patternBytes(30);
    ScriptedReader reader(bytes, {10, 10, 10});
    BufferedInput input(&reader);
    uint8_t out[30];
    ASSERT_EQ(input.read(out, 10), 10u);
    EXPECT_EQ(reader.calls, 1);
    ASSERT_EQ(input.read(out + 10, 15), 15u); // spans into the third block
    EXPECT_EQ(reader.calls, 3);
    ASSERT_EQ(input.read(out + 25, 5), 5u); // served from what is left
    EXPECT_EQ(reader.calls, 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 30), bytes);
    // The three blocks are used up exactly, so only a fourth call can discover the end.
    EXPECT_EQ(input.read(out, 1), 0u);
    EXPECT_EQ(reader.calls, 4);
    EXPECT_EQ(input.read(out, 1), 0u);
    EXPECT_EQ(reader.calls, 4) << "an ended cursor must not ask again";
}

TEST(BufferedInput, EmptyBlockEndsTheStream) {
    const std::vector<uint8_t> bytes = patternBytes(20);
    // The 15 bytes after the empty block are never delivered, since a block of length 0 counts as
    // the end even when its pointer is not null.
    ScriptedReader reader(bytes, {5, 0, 15});
    BufferedInput input(&reader);
    uint8_t out[20];
    EXPECT_EQ(input.read(out, 20), 5u);
    EXPECT_EQ(input.read(out, 1), 0u);
}

TEST(MemoryReader, DeliversBlocksOf8192ThenTheRest) {
    const std::vector<uint8_t> bytes = patternBytes(20000);
    MemoryReader reader(bytes.data(), 20000);
    uint32_t length = 1;
    // 20000 bytes split into 8192 + 8192 + 3616.
    const uint32_t expected[] = {8192, 8192, 3616};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint8_t* block = reader.nextBlock(length);
        ASSERT_EQ(length, expected[i]);
        // Comparing addresses, not contents, shows that the blocks point into the caller's memory,
        // which must therefore outlive their use.
        EXPECT_EQ(block, bytes.data() + 8192 * i);
    }
    EXPECT_EQ(reader.nextBlock(length), nullptr);
    EXPECT_EQ(length, 0u);

    // After the end, reset gives the same reader a new range and makes it usable again.
    reader.reset(bytes.data() + 100, 50);
    EXPECT_EQ(reader.nextBlock(length), bytes.data() + 100);
    EXPECT_EQ(length, 50u);
    EXPECT_EQ(reader.nextBlock(length), nullptr);
}

TEST(FileReader, DeliversBlocksOf4096FromWhereTheHandleStands) {
    const std::vector<uint8_t> bytes = patternBytes(10000);
    TempFile temp(bytes);
    // Starting at 100 shows that the reader goes on from the handle's position and does not rewind
    // it.
    ASSERT_EQ(std::fseek(temp.file, 100, SEEK_SET), 0);
    FileReader reader(temp.file);
    uint32_t length = 0;
    const uint8_t* block = reader.nextBlock(length);
    ASSERT_EQ(length, 4096u);
    EXPECT_TRUE(std::equal(block, block + 4096, bytes.begin() + 100));
    reader.nextBlock(length);
    EXPECT_EQ(length, 4096u);
    reader.nextBlock(length);
    // 9900 bytes remain from offset 100; two full blocks take 8192 and leave 1708.
    EXPECT_EQ(length, 10000u - 100 - 8192);
    EXPECT_EQ(reader.nextBlock(length), nullptr);
    EXPECT_EQ(length, 0u);
}

// Only a regular file may be read ahead of the decode: a read from a pipe may
// wait for bytes that never come.
TEST(FileReader, OnlyARegularFileIsReadableAhead) {
    TempFile temp(patternBytes(100));
    EXPECT_TRUE(FileReader(temp.file).readableAhead());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // From here the stream owns ends[0], and fclose closes it; ends[1] stays a plain descriptor
    // and is closed by itself.
    FILE* pipeEnd = fdopen(ends[0], "rb");
    ASSERT_NE(pipeEnd, nullptr);
    EXPECT_FALSE(FileReader(pipeEnd).readableAhead());
    std::fclose(pipeEnd);
    close(ends[1]);
    EXPECT_FALSE(FileReader(nullptr).readableAhead());
}

TEST(FileReader, ReadErrorEndsTheStream) {
    char path[] = "/tmp/tesmera_streams_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // A stream opened only for writing makes the read fail. The file holds bytes and stands at its
    // start, so the null block comes from the error and not from an empty file.
    FILE* writeOnly = fdopen(fd, "w");
    ASSERT_NE(writeOnly, nullptr);
    std::fputs("bytes", writeOnly);
    std::fflush(writeOnly);
    std::rewind(writeOnly);
    FileReader reader(writeOnly);
    // Starts nonzero so that the 0 checked below must have been stored by the reader.
    uint32_t length = 7;
    EXPECT_EQ(reader.nextBlock(length), nullptr);
    EXPECT_EQ(length, 0u);
    std::fclose(writeOnly);
    std::remove(path);
}

} // namespace
} // namespace codec
