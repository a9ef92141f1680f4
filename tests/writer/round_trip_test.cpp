// Documents made by the writer read back through the decoder byte for byte,
// across the settings a document can carry (pairwise rather than every product).
#include "writer_test_support.h"

#include "codec/decode_error.h"
#include "codec/preamble.h"

#include <gtest/gtest.h>

#include <map>

namespace writer_test {
namespace {

// Builds argument lists, runs the writer on them in a temporary directory and compares what
// decodeDocument returns with the files and settings that went in. Most of the ground is covered
// by a table: a row of kCases gives options plus the preamble values they must lead to, and one
// parameterized test runs it over the shared input files. Separate tests cover inexact
// credentials, a past expiry and stored entries inside a continuous document. When TESMERA_READERC
// is defined, the reader program also has to open what the writer made.
struct InputFile {
    const char* name;
    Bytes bytes;
    bool compressible;
};

// Several chunks of text, incompressible noise, nothing at all, exactly two
// AES blocks, and a short text.
const std::vector<InputFile>& inputFiles() {
    // Built once, on the first call, so the bytes written to disk and the bytes compared after
    // decoding are the same objects. The last member states whether an entry should end up
    // deflated when the row allows it; the empty file counts as not compressible.
    static const std::vector<InputFile> files = {
        {"text.txt", textBytes(70000), true},
        {"noise.bin", noiseBytes(5000), false},
        {"empty", {}, false},
        {"blocks.bin", noiseBytes(32, 3), false},
        {"short.txt", textBytes(300, 5), true},
    };
    return files;
}

// Preamble values a row must produce, given as literal numbers and compared one by one with what
// the codec accessors read. The rows fill it by position, so a new member in the middle shifts the
// values after it.
struct Expected {
    uint16_t version;
    uint16_t cipherId;
    uint16_t keyBits;
    // Also steers the test: zero means a derivation without rounds, so no -rounds option is added
    // and the stored round count must be 0.
    uint8_t kdfKind;
    uint8_t contentDigestId;
    uint16_t documentDigestId;
    bool counted; // entryCount holds the number of files; else an end marker
    uint32_t flags;
};

// The options and strings go on the command line; deflate, expiry and expected only say what must
// come back. An option and its expectation therefore have to be changed together: -store needs
// deflate false, and -endmarker needs counted false.
struct RoundTripCase {
    const char* label;
    std::vector<std::string> options;
    bool deflate;
    // Seconds since 1970, expected on each entry of the document; 0 in the rows without -expiry.
    int32_t expiry;
    std::vector<std::pair<std::string, std::string>> strings;
    Expected expected;
};

constexpr uint32_t kNoCred = codec::kFlagNoCredentials;
constexpr uint32_t kInfo = codec::kFlagInfoBlock;
constexpr uint32_t kNoUser = codec::kFlagNoUserName;
constexpr uint32_t kCont = codec::kFlagContinuous;

// The first row has no options and so pins the defaults: format 0x0103, cipher 5, 256 bits, kdf
// kind 4. Rows with -format=0102 expect kind 0 without asking for it. kInfo is set in exactly the
// rows that carry strings. An expiry here must lie in the future, or decoding ends with
// kErrorExpired; 0x7FFFFFFE is 2038-01-19T03:14:06Z, one second below the largest signed 32-bit
// time.
const RoundTripCase kCases[] = {
    {"defaults_with_strings",
     {},
     true,
     0,
     {{"Title", "Quarterly figures"}, {"Prompt", "Enter the code from the letter"}},
     {0x0103, 5, 256, 4, 3, 3, true, kInfo}},
    {"aes128_keccak_kdf_sha1_stored_endmarker",
     {"-keybits=128", "-kdf=pbkdf2-keccak", "-digest=sha1", "-store", "-endmarker"},
     false,
     0,
     {},
     {0x0103, 5, 128, 3, 2, 3, false, 0}},
    {"aes192_simple_0102_keccak_continuous",
     {"-keybits=192", "-kdf=simple", "-format=0102", "-digest=keccak256", "-continuous"},
     true,
     0,
     {},
     {0x0102, 5, 192, 0, 7, 2, true, kCont}},
    {"3des64_simple_0103_sha512_continuous_endmarker_date",
     {"-cipher=3des", "-keybits=64", "-kdf=simple", "-digest=sha512", "-continuous", "-endmarker",
      "-expiry=2037-06-30T12:00:00Z"},
     true,
     2129976000,
     {},
     {0x0103, 4, 64, 0, 4, 2, false, kCont}},
    {"3des128_no_tags_stored_nocredentials_sha512_info",
     {"-cipher=3des", "-keybits=128", "-digest=none", "-store", "-nocredentials",
      "-infodigest=sha512"},
     false,
     0,
     {{"Title", "Open me"}},
     {0x0103, 4, 128, 4, 0, 4, true, kNoCred | kInfo}},
    {"3des192_keccak_kdf_nousername_seconds_escaped_strings",
     {"-cipher=3des", "-kdf=pbkdf2-keccak", "-digest=keccak256", "-nousername",
      "-infodigest=keccak256", "-expiry=2000000000"},
     true,
     2000000000,
     {{"Prompt", "two\nlines, a \\ and a \x01 byte"}, {"Title", ""}, {"UserNameLabel", "Code"}},
     {0x0103, 4, 192, 3, 7, 7, true, kInfo | kNoUser}},
    {"3des_0102_sha256_stored_endmarker_nousername",
     {"-cipher=3des", "-format=0102", "-store", "-endmarker", "-nousername"},
     false,
     0,
     {},
     {0x0102, 4, 192, 0, 3, 2, false, kNoUser}},
    {"aes128_continuous_sha512_rounds0_latest_expiry",
     {"-keybits=128", "-continuous", "-digest=sha512", "-infodigest=sha1", "-rounds=0",
      "-expiry=2038-01-19T03:14:06Z"},
     true,
     0x7FFFFFFE,
     {{"Title", "x"}},
     {0x0103, 5, 128, 4, 4, 2, true, kCont | kInfo}},
    {"aes256_0102_deflated_sha1_strings",
     {"-format=0102", "-digest=sha1"},
     true,
     0,
     {{"Prompt", "Old format"}},
     {0x0102, 5, 256, 0, 2, 2, true, kInfo}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase; otherwise a failure prints the row as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReaderGetsEveryFileBack) {
    const RoundTripCase& c = GetParam();
    TempDir dir;
    // Which credentials to pass is read from the expected flags, not from the options. A kNoCred
    // row gets neither argument, a kNoUser row gets only the password, and the decoder later
    // receives nullptr for whatever was left out.
    const bool noCredentials = (c.expected.flags & kNoCred) != 0;
    const bool noUserName = noCredentials || (c.expected.flags & kNoUser) != 0;
    std::vector<std::string> arguments = {"-out=" + (dir / "doc")};
    if (!noUserName) {
        arguments.push_back("-username=Alice");
    }
    if (!noCredentials) {
        arguments.push_back("-password=s3cret");
    }
    const bool pbkdf2 = c.expected.kdfKind != 0;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    const bool hasRounds = std::any_of(c.options.begin(), c.options.end(),
                                       [](const auto& o) { return o.rfind("-rounds=", 0) == 0; });
    // Rows with a nonzero kdf kind that name no round count run with one round; the round check
    // further down expects this 1.
    if (pbkdf2 && !hasRounds) {
        arguments.push_back("-rounds=1");
    }
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // Values are passed raw, including the line feed, backslash and \x01 byte of one row, and an
    // empty value gives "-string=Title=".
    for (const auto& [name, value] : c.strings) {
        arguments.push_back("-string=" + name + "=" + value);
    }
    // Files go last and in list order, since the decoded entries are matched to them by index.
    for (const InputFile& file : inputFiles()) {
        writeFile(dir / file.name, file.bytes);
        arguments.push_back(dir / file.name);
    }
    const RunResult run = runWriterWith(arguments);
    ASSERT_EQ(run.status, 0) << run.err;

    const DecodedDocument document = decodeDocument(dir / "doc", noUserName ? nullptr : "Alice",
                                                    noCredentials ? nullptr : "s3cret");
    ASSERT_EQ(document.info, 0);
    ASSERT_EQ(document.result, 0);

    const uint8_t* p = document.preamble;
    EXPECT_EQ(codec::hostVersion(p), c.expected.version);
    EXPECT_EQ(codec::hostCipherId(p), c.expected.cipherId);
    EXPECT_EQ(codec::hostKeyBits(p), c.expected.keyBits);
    EXPECT_EQ(codec::kdfKind(p), c.expected.kdfKind);
    EXPECT_EQ(codec::contentDigestId(p), c.expected.contentDigestId);
    EXPECT_EQ(codec::hostDocumentDigestId(p), c.expected.documentDigestId);
    EXPECT_EQ(codec::hostEntryCount(p), c.expected.counted ? inputFiles().size() : 0u);
    EXPECT_EQ(codec::hostDocumentFlags(p), c.expected.flags);
    // Three outcomes: 0 for kind 0, 1 where the test added -rounds=1, and 0 where the row brought
    // its own option. The last holds because the one such row says -rounds=0; a row with another
    // number would need its own expected value.
    EXPECT_EQ(codec::hostKdfRounds(p), pbkdf2 ? (hasRounds ? 0 : 1) : 0);

    // Has to stop the test on a mismatch, because the loop indexes entries by the input's
    // position.
    ASSERT_EQ(document.entries.size(), inputFiles().size());
    for (size_t i = 0; i < inputFiles().size(); ++i) {
        const InputFile& file = inputFiles()[i];
        const DecodedEntry& entry = document.entries[i];
        // The writer was given a full path, yet the entry carries the bare file name.
        EXPECT_EQ(entry.name, file.name);
        // Compared inside EXPECT_TRUE so that a failure prints the file name instead of up to
        // 70000 bytes.
        EXPECT_TRUE(entry.bytes == file.bytes) << file.name;
        // In a row with deflate true, text.txt must be deflated while noise.bin and empty are
        // stored; with deflate false all of them are stored.
        EXPECT_EQ(entry.kind,
                  c.deflate && file.compressible ? codec::kKindDeflated : codec::kKindStored)
            << file.name;
        EXPECT_EQ(entry.expiry, c.expiry) << file.name;
    }
    // Order counts too: Prompt, Title, UserNameLabel must come back in the order given.
    EXPECT_EQ(document.strings, c.strings);
}

// Labels become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Combinations, RoundTrip, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The key depends on both credentials: a wrong password, or a user name that
// differs only in case, fails the first header.
TEST(RoundTripCredentials, OnlyTheExactCredentialsOpenTheDocument) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(1000));
    const RunResult run = runWriterWith(
        {"-out=" + (dir / "doc"), "-username=Alice", "-password=pw", "-rounds=1", dir / "a.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The exact pair must work first; only then do the two failures below show that one letter's
    // case made the difference.
    EXPECT_EQ(decodeDocument(dir / "doc", "Alice", "pw").result, 0);
    EXPECT_EQ(decodeDocument(dir / "doc", "alice", "pw").result, codec::kErrorWrongCredentials);
    EXPECT_EQ(decodeDocument(dir / "doc", "Alice", "pW").result, codec::kErrorWrongCredentials);
}

// An expiry in the past is written (with a warning) and the reader refuses it.
TEST(RoundTripExpiry, PastExpiryIsRefusedByTheReader) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(100));
    const RunResult run = runWriterWith({"-out=" + (dir / "doc"), "-username=u", "-password=p",
                                         "-rounds=1", "-expiry=2001-09-09", dir / "a.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("expiry time has passed"), std::string::npos);
    EXPECT_EQ(decodeDocument(dir / "doc", "u", "p").result, codec::kErrorExpired);
    // The same file decodes once the last argument is true, which shows that only the expiry stood
    // in the way.
    const DecodedDocument ignored = decodeDocument(dir / "doc", "u", "p", true);
    ASSERT_EQ(ignored.result, 0);
    ASSERT_EQ(ignored.entries.size(), 1u);
    // A date without a time means midnight UTC: 11574 days of 86400 seconds are 999993600.
    EXPECT_EQ(ignored.entries[0].expiry, 999993600);
}

// Entries of a continuous document that do not shrink are stored between
// deflated ones, and the deflated pieces still form one stream.
TEST(RoundTripContinuous, StoredEntriesBetweenDeflatedOnes) {
    TempDir dir;
    // Starts with a stored entry, so the stream's first piece is the second entry's.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"n0", noiseBytes(100, 9)},  {"t1", textBytes(9000, 1)}, {"n1", noiseBytes(3000, 1)},
        {"t2", textBytes(20000, 2)}, {"n2", noiseBytes(40, 2)},  {"t3", textBytes(5000, 3)},
        {"n3", noiseBytes(17, 3)}};
    std::vector<std::string> arguments = {"-out=" + (dir / "doc"), "-username=u", "-password=p",
                                          "-rounds=1", "-continuous"};
    for (const auto& [name, bytes] : files) {
        writeFile(dir / name, bytes);
        arguments.push_back(dir / name);
    }
    ASSERT_EQ(runWriterWith(arguments).status, 0);
    const DecodedDocument document = decodeDocument(dir / "doc", "u", "p");
    ASSERT_EQ(document.result, 0);
    ASSERT_EQ(document.entries.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(document.entries[i].bytes == files[i].second) << files[i].first;
        // Relies on the list alternating noise and text: n0 at index 0 is stored, t1 at index 1 is
        // deflated, and so on.
        EXPECT_EQ(document.entries[i].kind, i % 2 == 1 ? codec::kKindDeflated : codec::kKindStored);
    }
}

#ifdef TESMERA_READERC
// The reader program itself opens the writer's document into its output folder.
TEST(RoundTripReaderProgram, ExtractsTheFiles) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(30000));
    writeFile(dir / "b.bin", noiseBytes(777));
    ASSERT_EQ(runWriterWith({"-out=" + (dir / "doc"), "-username=u", "-password=p", "-rounds=1",
                             "-string=Title=Hi", dir / "a.txt", dir / "b.bin"})
                  .status,
              0);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    // The shell splits this string and the paths are not quoted, so the temporary directory's path
    // must hold no blanks or shell characters.
    const std::string command = std::string(TESMERA_READERC) +
                                " -username=u -password=p -outdir=" + (dir / "out") + " " +
                                (dir / "doc") + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(readFile(dir / "out/a.txt") == textBytes(30000));
    EXPECT_TRUE(readFile(dir / "out/b.bin") == noiseBytes(777));
}

// Both programs read credential lines by one rule: the same input, with CR LF
// line ends at the 127-byte edge, keys the document and opens it again.
TEST(RoundTripReaderProgram, SameCredentialLinesInBothPrograms) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(300));
    const std::string lines = std::string(127, 'u') + "\r\n" + std::string(126, 'p') + "\r\n";
    writeFile(dir / "credentials", Bytes(lines.begin(), lines.end()));
    std::FILE* input = std::fopen((dir / "credentials").c_str(), "r");
    ASSERT_NE(input, nullptr);
    writer::CredentialSources sources;
    // The descriptor still belongs to the FILE, so fclose has to wait until the writer has run.
    // With no -username given, the first line supplies the user name and the second the password.
    sources.input = ::fileno(input);
    const RunResult written = runWriterWith(
        {"-out=" + (dir / "doc"), "-passwordfromstdin", "-rounds=1", dir / "a.txt"}, sources);
    std::fclose(input);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(
        decodeDocument(dir / "doc", std::string(127, 'u').c_str(), std::string(126, 'p').c_str())
            .result,
        0);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    const std::string command = std::string(TESMERA_READERC) +
                                " -passwordfromstdin -outdir=" + (dir / "out") + " " +
                                (dir / "doc") + " < " + (dir / "credentials") + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(readFile(dir / "out/a.txt") == textBytes(300));
}
#endif

} // namespace
} // namespace writer_test
