// The writer with a fixed random source makes the same bytes on every
// architecture: each case must equal the document kept in
// tests/data/writer_reference, made on x86-64, and that document must read
// back here. A big-endian or 32-bit build that wrote or read one field
// differently fails both ways. To make the kept documents again (after a
// deliberate change of the writer's output), run the test with
// TESMERA_WRITER_REFERENCE_OUT set to a folder and copy its files over.
#include "writer/document_writer.h"

#include "codec/memory_writer.h"
#include "writer_test_support.h"

#include <gtest/gtest.h>

namespace writer_test {
namespace {

struct ReferenceCase {
    const char* name; // of the kept document, without its .emdf
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> strings;
};

// Between them: AES-128/192/256 and Triple DES, the three key derivations,
// every digest, both format versions, deflated and stored entries, an end
// marker, continuous entries, an expiry and an information block.
const ReferenceCase kCases[] = {
    {"aes256_pbkdf2_sha256_deflated_strings",
     {"-rounds=1", "-string=Title=Quarterly figures", "-string=Prompt=Enter the code"},
     {{"Title", "Quarterly figures"}, {"Prompt", "Enter the code"}}},
    {"3des_keccak_kdf_sha512_stored_continuous_endmarker_expiry",
     {"-cipher=3des", "-kdf=pbkdf2-keccak", "-rounds=1", "-digest=sha512", "-store", "-continuous",
      "-endmarker", "-expiry=2037-06-30T12:00:00Z"},
     {}},
    {"aes128_simple_0102_keccak_sha1_info",
     {"-keybits=128", "-kdf=simple", "-format=0102", "-digest=keccak256", "-infodigest=sha1",
      "-string=Title=x"},
     {{"Title", "x"}}},
    {"aes192_sha1_deflated", {"-keybits=192", "-rounds=1", "-digest=sha1"}, {}},
};

struct InputFile {
    const char* name;
    Bytes bytes;
};

const std::vector<InputFile>& inputFiles() {
    static const std::vector<InputFile> files = {
        {"text.txt", textBytes(70000)},
        {"noise.bin", noiseBytes(5000)},
        {"empty", {}},
        {"blocks.bin", noiseBytes(32, 3)},
    };
    return files;
}

// The same stream of bytes for the same sequence of draws, on any machine.
codec::RandomSource fixedRandom() {
    auto state = std::make_shared<uint32_t>(0x2545f491u);
    return [state](uint8_t* buffer, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            *state = *state * 1103515245u + 12345u;
            buffer[i] = static_cast<uint8_t>(*state >> 24);
        }
    };
}

Bytes writeWithFixedRandom(const ReferenceCase& c, const TempDir& dir) {
    std::vector<std::string> arguments = {"w", "-out=" + (dir / "doc"), "-username=user",
                                          "-password=secret"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    for (const InputFile& file : inputFiles()) {
        writeFile(dir / file.name, file.bytes);
        arguments.push_back(dir / file.name);
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    writer::WriterOptions options;
    std::string message;
    EXPECT_EQ(writer::parseWriterCommandLine(static_cast<int>(argv.size()), argv.data(), options,
                                             message),
              writer::ParseOutcome::run);
    writer::DocumentPlan plan;
    EXPECT_TRUE(writer::planDocument(options, plan, message)) << message;
    writer::WriterCredentials credentials;
    EXPECT_TRUE(writer::obtainWriterCredentials(plan, credentials, message)) << message;
    codec::MemoryWriter memory(1 << 16);
    writer::WriteSummary summary;
    EXPECT_EQ(writer::writeDocument(plan, credentials, memory, dir.path(), fixedRandom(), summary,
                                    message),
              writer::WriteResult::ok)
        << message;
    return Bytes(memory.data(), memory.data() + memory.size());
}

std::string referencePath(const ReferenceCase& c) {
    return std::string(TESMERA_WRITER_REFERENCE_DIR) + "/" + c.name + ".emdf";
}

class ReproducibleDocument : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReproducibleDocument, EqualsTheKeptDocumentByteForByte) {
    const ReferenceCase& c = GetParam();
    TempDir dir;
    const Bytes written = writeWithFixedRandom(c, dir);
    ASSERT_GT(written.size(), codec::kPreambleSize);
    if (const char* out = std::getenv("TESMERA_WRITER_REFERENCE_OUT")) {
        writeFile(std::string(out) + "/" + c.name + ".emdf", written);
    }
    const Bytes kept = readFile(referencePath(c));
    ASSERT_FALSE(kept.empty()) << referencePath(c);
    ASSERT_EQ(written.size(), kept.size());
    size_t firstDifference = 0;
    while (firstDifference < kept.size() && written[firstDifference] == kept[firstDifference]) {
        ++firstDifference;
    }
    EXPECT_EQ(firstDifference, kept.size()) << "first different byte at this offset";
}

TEST_P(ReproducibleDocument, KeptDocumentReadsBackHere) {
    const ReferenceCase& c = GetParam();
    const DecodedDocument document = decodeDocument(referencePath(c), "user", "secret");
    ASSERT_EQ(document.info, 0);
    ASSERT_EQ(document.result, 0);
    ASSERT_EQ(document.entries.size(), inputFiles().size());
    for (size_t i = 0; i < inputFiles().size(); ++i) {
        EXPECT_EQ(document.entries[i].name, inputFiles()[i].name);
        EXPECT_EQ(document.entries[i].bytes, inputFiles()[i].bytes) << inputFiles()[i].name;
    }
    EXPECT_EQ(document.strings, c.strings);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReproducibleDocument, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace writer_test
