/*
 * Checks how the memory and file writers take bytes and what remains after they refuse some. A
 * memory writer either grows a buffer of its own or fills one the caller supplies, and a refused
 * write must leave its size, capacity and earlier bytes as they were. A file writer passes bytes
 * to a C stream that the test itself opens, flushes and closes, so those tests work on temporary
 * files.
 */
#include "codec/file_writer.h"
#include "codec/memory_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace codec {
namespace {

const uint8_t kSeven[7] = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};

// Growth follows the size needed, not the old capacity: the second write needs 14 bytes, so the
// capacity becomes 28 and not 20.
TEST(MemoryWriter, GrowsToTwiceTheSizeNeeded) {
    MemoryWriter writer(10);
    EXPECT_EQ(writer.capacity(), 10u);
    ASSERT_TRUE(writer.write(kSeven, 7));
    EXPECT_EQ(writer.capacity(), 10u);
    ASSERT_TRUE(writer.write(kSeven, 7));
    EXPECT_EQ(writer.capacity(), 28u);
    EXPECT_EQ(writer.size(), 14u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(writer.data()), 14), "abcdefgabcdefg");
}

TEST(MemoryWriter, StartsEmptyAtCapacityZero) {
    MemoryWriter writer(0);
    ASSERT_TRUE(writer.write(kSeven, 0));
    ASSERT_TRUE(writer.write(kSeven, 3));
    EXPECT_EQ(writer.capacity(), 6u);
    EXPECT_EQ(writer.size(), 3u);
}

// 7 + 4 exceeds 10, so nothing of the second write is stored; 7 + 3 then fits exactly.
TEST(MemoryWriter, FixedWriterRefusesOverflowAndKeepsItsBytes) {
    uint8_t buffer[10] = {};
    MemoryWriter writer(buffer, sizeof buffer);
    ASSERT_TRUE(writer.write(kSeven, 7));
    EXPECT_FALSE(writer.write(kSeven, 4));
    EXPECT_EQ(writer.size(), 7u);
    EXPECT_EQ(writer.capacity(), 10u);
    EXPECT_EQ(writer.data(), buffer);
    ASSERT_TRUE(writer.write(kSeven, 3));
    EXPECT_EQ(std::memcmp(buffer, "abcdefgabc", 10), 0);
}

// In 32 bits 7 + 0xFFFFFFFF wraps to 6, which would seem to fit the capacity of 8.
TEST(MemoryWriter, RefusesASizeBeyond32BitsAndKeepsItsBytes) {
    MemoryWriter writer(8);
    ASSERT_TRUE(writer.write(kSeven, 7));
    const uint8_t* before = writer.data();
    // The data is never touched: the size check comes first.
    EXPECT_FALSE(writer.write(kSeven, 0xFFFFFFFFu));
    EXPECT_EQ(writer.size(), 7u);
    EXPECT_EQ(writer.capacity(), 8u);
    EXPECT_EQ(writer.data(), before);
    EXPECT_EQ(std::memcmp(writer.data(), kSeven, 7), 0);
}

TEST(FileWriter, WithoutFileRefuses) {
    FileWriter writer;
    EXPECT_EQ(writer.file(), nullptr);
    EXPECT_FALSE(writer.write(kSeven, 7));
}

TEST(FileWriter, WritesThroughTheStreamBuffer) {
    char path[] = "/tmp/tesmera_writer_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* out = fdopen(fd, "wb");
    FileWriter writer(out);
    ASSERT_TRUE(writer.write(kSeven, 7));
    // The bytes wait in the stream's buffer until its owner flushes it.
    FILE* in = std::fopen(path, "rb");
    char early[8] = {};
    EXPECT_EQ(std::fread(early, 1, 8, in), 0u);
    ASSERT_EQ(std::fflush(out), 0);
    std::clearerr(in);
    std::rewind(in);
    char seen[8] = {};
    EXPECT_EQ(std::fread(seen, 1, 8, in), 7u);
    EXPECT_STREQ(seen, "abcdefg");
    std::fclose(in);
    std::fclose(out);
    std::remove(path);
}

// The stream is open for reading only, so the C library rejects the write.
TEST(FileWriter, ShortWriteIsReported) {
    char path[] = "/tmp/tesmera_writer_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    FILE* readOnly = std::fopen(path, "rb");
    FileWriter writer(readOnly);
    EXPECT_FALSE(writer.write(kSeven, 7));
    std::fclose(readOnly);
    std::remove(path);
}

} // namespace
} // namespace codec
