// Entry names are chosen by whoever made the document. Decoded through the
// real extraction writer, no name may put anything outside the output
// directory: a name that would leave it is refused (-13) and creates nothing;
// any other name, however odd, becomes one regular file directly inside it.
#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/file_decode_writer.h"
#include "codec/file_writer.h"
#include "codec/memory_reader.h"
#include "tests/support/document_fixture.h"
#include "tests/support/hex.h"
#include "tests/support/temp_dir.h"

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

// Builds a one-entry document for each name, extracts it into a scratch directory and compares the
// whole tree with what that name may create. documentWithEntry encodes the document, extract
// decodes it through FileDecodeWriter and FileWriter, and treeOf lists what appeared. All cases
// share one output directory, so each must leave it empty for the next: refused names create
// nothing, and accepted files are deleted after their checks.
const std::string kContent = "entry bytes";

Bytes documentWithEntry(const std::string& name, uint16_t version) {
    EncoderSettings settings;
    settings.version = version;
    settings.kdfKind = codec::kKdfSimpleSha1;
    // Format 0x0102 is paired with Triple DES and a 192-bit key; other versions keep the cipher
    // defaults of EncoderSettings.
    if (version == kVersion102) {
        settings.cipherId = codec::kCipherTripleDes;
        settings.keyBits = 192;
    }
    test_support::DocumentFixture fixture;
    fixture.settings = settings;
    fixture.entries.push_back({.name = name, .data = test_support::textBytes(kContent)});
    // Must match the user name and password that extract passes to decode.
    fixture.credentials = {"user", "pass"};
    fixture.seed = 99;
    return test_support::buildDocument(fixture);
}

// Everything under root, as paths relative to it, symbolic links not followed.
std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> paths;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        paths.push_back(fs::relative(item.path(), root).string());
    }
    // Directory iteration order is unspecified, while the expected lists are compared element by
    // element. Sorting puts a directory ahead of its contents.
    std::sort(paths.begin(), paths.end());
    return paths;
}

class HostileNames : public testing::Test {
protected:
    void SetUp() override {
        // The output directory sits two levels down, so "../x" and "../../x"
        // both land in places this test can see.
        out_ = root_ / "level" / "out";
        fs::create_directories(out_);
    }

    int extract(const Bytes& document, std::string* firstPath) {
        MemoryReader reader(document.data(), static_cast<uint32_t>(document.size()));
        FileWriter sink;
        // The trailing slash makes prefix plus name a path inside out_, which is the form the test
        // expects back from entryPath.
        const std::string prefix = out_.string() + "/";
        FileDecodeWriter writer(&sink, prefix.c_str());
        DocumentDecoder decoder(&reader, &writer);
        const int result = decode(decoder, "user", "pass", false);
        // Null when no path was recorded; it becomes an empty string, since building a std::string
        // from null is undefined. The text is copied before the writer goes out of scope.
        const char* path = writer.entryPath(0);
        *firstPath = path == nullptr ? "" : path;
        return result;
    }

    // Must stay declared before root_, whose initializer calls scratch_.path().
    test_support::TempDir scratch_{"tesmera-names"};
    fs::path root_ = scratch_.path();
    fs::path out_;
};

// The refused flag selects which set of expectations applies; the version needs naming only for
// format 0x0102.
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
            // Only the two directories made in SetUp may exist, so a file that landed one or two
            // levels up would show here as well.
            EXPECT_EQ(tree, (std::vector<std::string>{"level", "level/out"}));
            continue;
        }
        // ASSERT ends the whole test, not just this case: the checks below need the file, and a
        // leftover would upset the tree comparison of later cases.
        ASSERT_EQ(result, kDecodeOk);
        const fs::path file = out_ / c.name;
        EXPECT_EQ(firstPath, file.string());
        // The name is appended byte for byte, so "..x" must appear as "level/out/..x", neither
        // cleaned up nor shortened.
        EXPECT_EQ(tree, (std::vector<std::string>{"level", "level/out", "level/out/" + c.name}));
        // symlink_status does not follow links, so a symbolic link to a regular file would fail
        // here.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  kContent);
        // Without this the next case would find an extra path in its tree.
        fs::remove(file);
    }
}

} // namespace
} // namespace codec
