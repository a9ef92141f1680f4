// The reference documents in tests/data/golden, decoded directly. Credentials,
// results and file digests are those of the folder's manifest.
#include "codec_test_support.h"

#include "security/digest/digest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace codec::test {
namespace {

// One expected entry. The digest is compared as text, so it has to be written in the same
// lowercase hex form that hexSha256 returns.
struct GoldenFile {
    const char* name;
    uint32_t size;
    const char* sha256;
};

// One document with the credentials to try. A null user name or password is handed to decode as
// null, not as an empty string. The files are what the writer must have received, whatever the
// result is, so a failing case can still list some.
struct GoldenCase {
    const char* document;
    const char* userName;
    const char* password;
    int result;
    std::vector<GoldenFile> files; // in the order the entries come
};

// Names the case in test output instead of dumping the record's bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.document;
}

// The name up to the first dot becomes the test's name, so it must be unique and hold only
// letters, digits and underscores. In the continuous document part1.pdf and part2.pdf share a
// digest because their contents are equal, so only the name check tells those two apart.
const GoldenCase kGoldenCases[] = {
    {"g_aes256_pbkdf2_sha256.emdf",
     "golden-user",
     "Golden Pass 1",
     0,
     {{"readme.txt", 1234, "8cc61be0716723ce10f0b5cb628b5123da36756b43086e97d6279bed6dcc9091"},
      {"manual.pdf", 23456, "cbe73abeb648b69e7a74236782f587083cd20d6afd4a38c41967135f81c41911"}}},
    {"g_aes128_pbkdf2_keccak.emdf",
     "keccak",
     "sponge-136",
     0,
     {{"sponge.pdf", 5000, "9e637181213b6704904c46a2f8c9f3809115d8438cd532eadc5f37212fc9d19e"}}},
    {"g_aes192_simplekdf_sha1.emdf",
     "simple",
     "kdf-two",
     0,
     {{"data.bin", 4100, "2e52c9aa1d8ac1b51e892959885eec3cca9c7b6c77c0e913e2009e8425f477da"},
      {"notes.txt", 2047, "9ba3fd810b4e3dc14a1f78d4b8a7d951a9befc261ac3a6a4db0a1e1056081ae5"}}},
    {"g_tdes24_sha512_quirk.emdf",
     "tdes",
     "three-stages",
     0,
     {{"quirk.bin", 732, "1cc1e44c0ed0e96ac1e0181169dc61e684c1bab68fac715d12dc5213b8619b39"}}},
    {"g_tdes16_v0102_kdf0_notags.emdf",
     "old",
     "format-102",
     0,
     {{"legacy.txt", 3000, "09316e5869aa04530b13fdd761cfa5c16df162dd519f902b339fedf60a8635c8"}}},
    {"g_tdes8_v0102.emdf",
     "single",
     "stage",
     0,
     {{"one-stage.bin", 600, "8b9522e7879cf55f8ed47d720b70c617cff60c119c60564123941696056a05e5"}}},
    {"g_aes_keybits129_v0102.emdf",
     "odd",
     "bits",
     0,
     {{"odd.txt", 500, "51c110d7147d73c083d652d69e702c8350576e5053e01a6dc4b5231fd1d25059"}}},
    {"g_continuous_marker.emdf",
     "stream",
     "one-zlib",
     0,
     {{"part1.pdf", 9000, "27c8b4003e13974d97fadea8d15c3e7c347ab284c04debbc32efb89954c3245d"},
      {"part2.pdf", 9000, "27c8b4003e13974d97fadea8d15c3e7c347ab284c04debbc32efb89954c3245d"},
      {"part3.txt", 4097, "892390cb6bfe1e0264f8e967aae8a7bd174ff2c75daaaf0f1b5897559a392de7"}}},
    {"g_flag28_password_only.emdf",
     nullptr,
     "pw only",
     0,
     {{"nouser.bin", 2049, "ccd68075b0a21699297cbcb2f08c05df39167cffce97474ba83ca2976bb454c9"}}},
    {"g_flag31_no_credentials.emdf",
     nullptr,
     nullptr,
     0,
     {{"free.txt", 800, "c6baa511e217bd37e21b6f391ae8b9f5e181a5e53d9cc693da2f88b7c542d436"}}},
    // Entry 0 complete, entry 1 written before its swapped tag failed.
    {"g_tag_mismatch.emdf",
     "swap",
     "tags",
     kErrorCorrupt,
     {{"first.txt", 2500, "c341786e296666122a28360749cc9918fdb49f2b82bf2ed1ea76b196b44019e1"},
      {"second.txt", 400, "a1ad51d0ed8a4f9cb2e66d91cc919b36cc6eb1670eeca6939e4d4eea0d716cec"}}},
    {"g_expired.emdf", "late", "expired", kErrorExpired, {}},
    {"g_info_wrong_password.emdf", "gui", "Strings", kErrorWrongCredentials, {}},
    {"g_bad_version.emdf", "v", "v", kErrorVersion, {}},
};

// The length is narrowed to 32 bits for update, which is ample for these files but would hash only
// part of an input of 4 GiB or more.
std::string hexSha256(const Bytes& data) {
    security::Digest digest(codec::kDigestSha256);
    digest.update(data.data(), static_cast<uint32_t>(data.size()));
    uint8_t value[32];
    digest.finish(value, sizeof value);
    return toHex(value, sizeof value);
}

class GoldenDecodeTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenDecodeTest, DecodesAsTheManifestSays) {
    const GoldenCase& c = GetParam();
    const std::string path = std::string(TESMERA_GOLDEN_DIR) + "/" + c.document;
    std::ifstream in(path, std::ios::binary);
    // Stops here when the file cannot be opened; otherwise an empty document would be decoded and
    // the wrong result code would hide the real cause.
    ASSERT_TRUE(in) << "cannot read " << path;
    // istreambuf_iterator reads the raw bytes without skipping white space, which a formatted
    // istream_iterator would drop and so damage the document.
    const Bytes document{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    RecordingDecodeWriter writer;
    SliceReader reader(document);
    DocumentDecoder decoder(&reader, &writer);
    // No clock is injected, so the expired document is judged by the decoder's own default clock.
    EXPECT_EQ(decode(decoder, c.userName, c.password, false), c.result);
    // The counts must agree before the loop indexes both lists with the same i. An extra or
    // missing entry therefore ends the test instead of reading past the end.
    ASSERT_EQ(writer.entries.size(), c.files.size());
    for (size_t i = 0; i < c.files.size(); ++i) {
        EXPECT_EQ(writer.entries[i].name, c.files[i].name);
        // The size is checked apart from the digest so that a failure shows whether the entry was
        // cut short or has the right length with wrong bytes.
        EXPECT_EQ(writer.entries[i].bytes.size(), c.files[i].size);
        EXPECT_EQ(hexSha256(writer.entries[i].bytes), c.files[i].sha256) << c.files[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenDecodeTest, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) {
                             // Turns "g_expired.emdf" into "g_expired", since a dot is not allowed
                             // in a test name.
                             std::string name = info.param.document;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

} // namespace
} // namespace codec::test
