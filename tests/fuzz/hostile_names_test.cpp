// Entry names are chosen by whoever made the document. Decoded through the
// real extraction writer, no name may put anything outside the output
// directory: a name that would leave it is refused (-13) and creates nothing;
// any other name, however odd, becomes one regular file directly inside it.
#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/document_encoder.h"
#include "codec/file_decode_writer.h"
#include "codec/file_writer.h"
#include "codec/memory_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace codec {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

class VectorWriter final : public SVWriter {
public:
    bool write(const uint8_t* data, uint32_t length) override {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    Bytes bytes;
};

const std::string kContent = "entry bytes";

Bytes documentWithEntry(const std::string& name, uint16_t version) {
    EncoderSettings settings;
    settings.version = version;
    settings.kdfKind = codec::kKdfSimpleSha1;
    if (version == kVersion102) {
        settings.cipherId = codec::kCipherTripleDes;
        settings.keyBits = 192;
    }
    uint64_t state = 99;
    VectorWriter out;
    DocumentEncoder encoder(out, settings, [&state](uint8_t* buffer, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            buffer[i] = static_cast<uint8_t>(state >> 56);
        }
    });
    EXPECT_EQ(encoder.begin("user", "pass"), kDecodeOk);
    EntrySettings entry;
    entry.name = name;
    const auto* data = reinterpret_cast<const uint8_t*>(kContent.data());
    EXPECT_EQ(encoder.addEntry(entry, data, static_cast<uint32_t>(kContent.size())), kDecodeOk);
    EXPECT_EQ(encoder.writeEndMarker(), kDecodeOk);
    return out.bytes;
}

// Everything under root, as paths relative to it, symbolic links not followed.
std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> paths;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        paths.push_back(fs::relative(item.path(), root).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class HostileNames : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tesmera-names-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The output directory sits two levels down, so "../x" and "../../x"
        // both land in places this test can see.
        out_ = root_ / "level" / "out";
        fs::create_directories(out_);
    }
    void TearDown() override { fs::remove_all(root_); }

    int extract(const Bytes& document, std::string* firstPath) {
        MemoryReader reader(document.data(), static_cast<uint32_t>(document.size()));
        FileWriter sink;
        const std::string prefix = out_.string() + "/";
        FileDecodeWriter writer(&sink, prefix.c_str());
        DocumentDecoder decoder(&reader, &writer);
        const int result = decode(decoder, "user", "pass", false);
        const char* path = writer.entryPath(0);
        *firstPath = path == nullptr ? "" : path;
        return result;
    }

    fs::path root_;
    fs::path out_;
};

struct NameCase {
    const char* label;
    std::string name;
    bool refused;
    uint16_t version = kVersion103;
};

TEST_F(HostileNames, NoNameReachesOutsideTheOutputDirectory) {
    const NameCase cases[] = {
        {"parent", "../x", true},
        {"grandparent", "../../x", true},
        {"absolute", "/etc/x", true},
        {"nested", "a/b", true},
        {"trailing slash", "x/", true},
        {"dot", ".", true},
        {"dot dot", "..", true},
        {"empty", "", true},
        {"64 slashes", std::string(64, '/'), true},
        {"control characters", "\x01\x1b[2J\x7f", false},
        {"line feed and tab", "a\nb\tc", false},
        {"three dots", "...", false},
        {"dot dot prefix", "..x", false},
        {"backslashes", "..\\..\\x", false},
        {"high bytes", "\xc3\xa9\xff", false},
        {"64 bytes, no terminator", std::string(64, 'n'), false},
        {"34 bytes, no terminator, format 0x0102", std::string(34, 'o'), false, kVersion102},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string firstPath;
        const int result = extract(documentWithEntry(c.name, c.version), &firstPath);
        const std::vector<std::string> tree = treeOf(root_);
        if (c.refused) {
            EXPECT_EQ(result, kErrorWrite);
            EXPECT_EQ(firstPath, "");
            EXPECT_EQ(tree, (std::vector<std::string>{"level", "level/out"}));
            continue;
        }
        ASSERT_EQ(result, kDecodeOk);
        const fs::path file = out_ / c.name;
        EXPECT_EQ(firstPath, file.string());
        EXPECT_EQ(tree, (std::vector<std::string>{"level", "level/out", "level/out/" + c.name}));
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  kContent);
        fs::remove(file);
    }
}

} // namespace
} // namespace codec
