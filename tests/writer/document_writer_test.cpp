// The document writer with a chosen random source: the first salt byte,
// which adjusts the PBKDF2 iteration count, is drawn again until the count
// the reader will use is at least 1.
#include "writer/document_writer.h"

#include "codec/memory_writer.h"
#include "writer_test_support.h"

#include <gtest/gtest.h>

namespace writer_test {
namespace {

struct SaltCase {
    const char* rounds;
    uint8_t firstDraw;
    uint8_t stored; // salt byte 0 as written
};

TEST(DocumentWriter, FirstSaltByteKeepsTheIterationCountPositive) {
    const SaltCase cases[] = {
        {"-rounds=0", 0x80, 0x05}, // -128: drawn again
        {"-rounds=0", 0x00, 0x05}, // 0: drawn again
        {"-rounds=0", 0x01, 0x01}, // 1 iteration: kept
        {"-rounds=1", 0x80, 0x80}, // 1000 - 128: kept
    };
    for (const SaltCase& c : cases) {
        SCOPED_TRACE(std::string(c.rounds) + " first byte " + std::to_string(c.firstDraw));
        TempDir dir;
        writeFile(dir / "a.txt", textBytes(300));
        const std::string out = "-out=" + (dir / "doc");
        const std::string input = dir / "a.txt";
        const char* argv[] = {"w",           out.c_str(), "-username=u",
                              "-password=p", c.rounds,    input.c_str()};
        writer::WriterOptions options;
        std::string message;
        ASSERT_EQ(writer::parseWriterCommandLine(6, argv, options, message),
                  writer::ParseOutcome::run);
        writer::DocumentPlan plan;
        ASSERT_TRUE(writer::planDocument(options, plan, message)) << message;
        int calls = 0;
        const codec::RandomSource random = [&](uint8_t* buffer, size_t length) {
            const uint8_t fill = calls == 0 ? c.firstDraw : length == 1 ? 0x05 : 0x5A;
            ++calls;
            std::fill(buffer, buffer + length, fill);
        };
        writer::WriterCredentials credentials;
        ASSERT_TRUE(writer::obtainWriterCredentials(plan, credentials, message));
        codec::MemoryWriter memory(1024);
        writer::WriteSummary summary;
        ASSERT_EQ(
            writer::writeDocument(plan, credentials, memory, dir.path(), random, summary, message),
            writer::WriteResult::ok)
            << message;
        ASSERT_GT(memory.size(), codec::kPreambleSize);
        EXPECT_EQ(memory.data()[codec::kPreambleSize], c.stored);
        writeFile(dir / "doc", Bytes(memory.data(), memory.data() + memory.size()));
        EXPECT_EQ(decodeDocument(dir / "doc", "u", "p").result, 0);
    }
}

} // namespace
} // namespace writer_test
