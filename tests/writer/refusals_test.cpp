// What the writer refuses, and that a refusal writes nothing: no document,
// no temporary file, an existing document untouched.
#include "writer_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace writer_test {
namespace {

struct RefusalCase {
    const char* label;
    std::vector<std::string> arguments; // "@" stands for the scratch directory
    int status;
    const char* message; // part of what is printed on standard error
};

const std::string kLongName35(35, 'n');
const std::string kLongName65(65, 'n');
const std::string kName34(34, 'n');

const RefusalCase kRefusals[] = {
    {"no_output", {"@/a.txt"}, 2, "No output document specified"},
    {"empty_output", {"-out=", "@/a.txt"}, 2, "No output document specified"},
    {"no_files", {"-out=@/doc"}, 2, "No input files specified"},
    {"unknown_option", {"-out=@/doc", "-bogus", "@/a.txt"}, 2, "Unknown option [-bogus]"},
    {"unknown_option_value_not_printed",
     {"-out=@/doc", "-pasword=hunter2", "@/a.txt"},
     2,
     "Unknown option [-pasword] (did you mean -password?)."},
    {"option_prefix_is_not_the_option",
     {"-out=@/doc", "-storex", "@/a.txt"},
     2,
     "Unknown option [-storex]"},
    {"value_option_without_value",
     {"-out=@/doc", "-cipher", "@/a.txt"},
     2,
     "Option -cipher needs a value"},
    {"switch_with_value", {"-out=@/doc", "-store=1", "@/a.txt"}, 2, "-store takes no value"},
    {"unknown_cipher", {"-out=@/doc", "-cipher=rc4", "@/a.txt"}, 2, "Unknown cipher [rc4]"},
    {"aes_64_bits",
     {"-out=@/doc", "-keybits=64", "@/a.txt"},
     2,
     "Key size [64] is not possible with AES"},
    {"3des_256_bits",
     {"-out=@/doc", "-cipher=3des", "-keybits=256", "@/a.txt"},
     2,
     "not possible with Triple DES"},
    {"bits_not_a_number", {"-out=@/doc", "-keybits=12x", "@/a.txt"}, 2, "Key size [12x]"},
    {"pbkdf2_sha256_in_0102",
     {"-out=@/doc", "-format=0102", "-kdf=pbkdf2-sha256", "@/a.txt"},
     2,
     "needs -format=0103"},
    {"pbkdf2_keccak_in_0102",
     {"-out=@/doc", "-format=0102", "-kdf=pbkdf2-keccak", "@/a.txt"},
     2,
     "needs -format=0103"},
    {"simple_with_sha256_info_digest",
     {"-out=@/doc", "-kdf=simple", "-infodigest=sha256", "@/a.txt"},
     2,
     "must then be sha1"},
    {"simple_with_rounds",
     {"-out=@/doc", "-kdf=simple", "-rounds=5", "@/a.txt"},
     2,
     "-rounds applies to the PBKDF2"},
    {"unknown_kdf", {"-out=@/doc", "-kdf=scrypt", "@/a.txt"}, 2, "Unknown key derivation"},
    {"rounds_too_many", {"-out=@/doc", "-rounds=65536", "@/a.txt"}, 2, "Invalid rounds [65536]"},
    {"rounds_negative", {"-out=@/doc", "-rounds=-1", "@/a.txt"}, 2, "Invalid rounds [-1]"},
    {"threads_zero", {"-out=@/doc", "-threads=0", "@/a.txt"}, 2, "Invalid thread count [0]"},
    {"threads_empty", {"-out=@/doc", "-threads=", "@/a.txt"}, 2, "Invalid thread count []"},
    {"threads_negative",
     {"-out=@/doc", "-threads=-2", "@/a.txt"},
     2,
     "Invalid thread count [-2]: give 1 to 256"},
    {"threads_too_many",
     {"-out=@/doc", "-threads=257", "@/a.txt"},
     2,
     "Invalid thread count [257]"},
    {"threads_not_a_number",
     {"-out=@/doc", "-threads=4x", "@/a.txt"},
     2,
     "Invalid thread count [4x]"},
    {"threads_without_value",
     {"-out=@/doc", "-threads", "@/a.txt"},
     2,
     "Option -threads needs a value"},
    {"unknown_digest", {"-out=@/doc", "-digest=md5", "@/a.txt"}, 2, "Unknown digest [md5]"},
    {"info_digest_none",
     {"-out=@/doc", "-infodigest=none", "@/a.txt"},
     2,
     "Unknown information digest [none]"},
    {"unknown_format", {"-out=@/doc", "-format=0104", "@/a.txt"}, 2, "Unknown format [0104]"},
    {"deflate_and_store",
     {"-out=@/doc", "-deflate", "-store", "@/a.txt"},
     2,
     "either -deflate or -store"},
    {"count_and_marker",
     {"-out=@/doc", "-entrycount", "-endmarker", "@/a.txt"},
     2,
     "either -entrycount or -endmarker"},
    {"expiry_words", {"-out=@/doc", "-expiry=tomorrow", "@/a.txt"}, 2, "Invalid expiry"},
    {"expiry_no_such_day", {"-out=@/doc", "-expiry=2030-02-29", "@/a.txt"}, 2, "Invalid expiry"},
    {"expiry_after_2038",
     {"-out=@/doc", "-expiry=2038-01-19T03:14:08Z", "@/a.txt"},
     2,
     "out of range"},
    {"expiry_before_1970",
     {"-out=@/doc", "-expiry=1969-12-31T23:59:59Z", "@/a.txt"},
     2,
     "out of range"},
    {"string_without_value", {"-out=@/doc", "-string=Title", "@/a.txt"}, 2, "Invalid string"},
    {"string_without_name", {"-out=@/doc", "-string==x", "@/a.txt"}, 2, "Invalid string"},
    {"string_name_too_long",
     {"-out=@/doc", "-string=" + std::string(32, 'N') + "=x", "@/a.txt"},
     2,
     "longer than 31 bytes"},
    {"string_name_twice",
     {"-out=@/doc", "-username=u", "-password=p", "-rounds=1", "-string=Title=a", "-string=Title=b",
      "@/a.txt"},
     2,
     "String [Title] is given twice"},
    {"password_twice",
     {"-out=@/doc", "-password=x", "-passwordfromstdin", "@/a.txt"},
     2,
     "either -password or -passwordfromstdin"},
    {"password_too_long",
     {"-out=@/doc", "-password=" + std::string(128, 'p'), "@/a.txt"},
     2,
     "at most 127 bytes"},
    {"name_over_34_bytes_in_0102",
     {"-out=@/doc", "-format=0102", "@/" + kLongName35},
     2,
     "longer than 34 bytes"},
    {"name_over_64_bytes", {"-out=@/doc", "@/" + kLongName65}, 2, "longer than 64 bytes"},
    {"name_empty", {"-out=@/doc", "@/sub/"}, 2, "has no name an entry can carry"},
    {"name_dot", {"-out=@/doc", "@/."}, 2, "has no name an entry can carry"},
    {"name_dot_dot", {"-out=@/doc", "@/sub/.."}, 2, "has no name an entry can carry"},
    {"same_name_twice",
     {"-out=@/doc", "@/a.txt", "@/sub/a.txt"},
     2,
     "Two files would make entries named [a.txt]: [@/a.txt] and [@/sub/a.txt]"},
    {"input_missing",
     {"-out=@/doc", "-username=u", "-password=p", "@/a.txt", "@/missing"},
     3,
     "Could not open file [@/missing]: No such file or directory"},
    {"input_is_a_directory",
     {"-out=@/doc", "-username=u", "-password=p", "@/sub"},
     3,
     "[@/sub] is a folder: give -r to add the files under it"},
    // procfs files state a size of 0 and then deliver bytes.
    {"input_longer_than_its_size_stored",
     {"-out=@/doc", "-username=u", "-password=p", "-rounds=1", "-store", "/proc/self/status"},
     3,
     "[/proc/self/status] changed while it was being read"},
    {"input_longer_than_its_size_deflated",
     {"-out=@/doc", "-username=u", "-password=p", "-rounds=1", "/proc/self/status"},
     3,
     "[/proc/self/status] changed while it was being read"},
    {"output_exists",
     {"-out=@/existing", "-username=u", "-password=p", "@/a.txt"},
     4,
     "[@/existing] exists: give -force to replace it"},
    {"output_is_a_directory",
     {"-out=@/sub", "-force", "-username=u", "-password=p", "@/a.txt"},
     4,
     "[@/sub] is a directory"},
    {"output_links_to_a_directory",
     {"-out=@/subLink", "-force", "-username=u", "-password=p", "@/a.txt"},
     4,
     "[@/subLink] is a directory"},
    {"output_is_a_fifo",
     {"-out=@/pipe", "-force", "-username=u", "-password=p", "@/a.txt"},
     4,
     "[@/pipe] is not a regular file"},
    {"credentials_with_nocredentials",
     {"-out=@/doc", "-nocredentials", "-password=p", "@/a.txt"},
     2,
     "-nocredentials documents open without credentials"},
    {"user_name_with_nousername",
     {"-out=@/doc", "-nousername", "-username=u", "@/a.txt"},
     2,
     "-nousername documents open without a user name"},
    {"output_directory_missing",
     {"-out=@/nowhere/doc", "-username=u", "-password=p", "@/a.txt"},
     4,
     "does not exist"},
};

std::string expand(const std::string& text, const std::string& dir) {
    std::string result;
    for (const char c : text) {
        result += c == '@' ? dir : std::string(1, c);
    }
    return result;
}

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, PrintsWhyAndWritesNothing) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(100));
    writeFile(dir / "existing", {1, 2, 3});
    writeFile(dir / kLongName35, textBytes(10));
    writeFile(dir / kLongName65, textBytes(10));
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    writeFile(dir / "sub/a.txt", textBytes(50));
    ASSERT_EQ(::symlink("sub", (dir / "subLink").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::set<std::string> before = dir.names();

    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
        arguments.push_back(expand(argument, dir.path()));
    }
    const RunResult run = runWriterWith(arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(expand(c.message, dir.path())), std::string::npos) << run.err;
    EXPECT_EQ(dir.names(), before);
    EXPECT_EQ(readFile(dir / "existing"), (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Table, Refusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RefusalLimits, MoreThan128StringsAreRefused) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(10));
    std::vector<std::string> arguments = {"-out=" + (dir / "doc"), "-password=p"};
    for (int i = 0; i < 129; ++i) {
        arguments.push_back("-string=S" + std::to_string(i) + "=v");
    }
    arguments.push_back(dir / "a.txt");
    const RunResult run = runWriterWith(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("At most 128 strings"), std::string::npos);
    EXPECT_FALSE(dir.names().count("doc"));
}

// Noise does not deflate, so a few long values overflow the 51200-byte block.
TEST(RefusalLimits, StringsBeyondTheBlockLimitAreRefused) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(10));
    std::vector<std::string> arguments = {"-out=" + (dir / "doc"), "-username=u", "-password=p"};
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        std::string value;
        for (const uint8_t byte : noiseBytes(25000, seed)) {
            value += static_cast<char>('!' + byte % 90);
        }
        // Appended in steps: GCC 12 for i386 warns falsely (-Wrestrict) about
        // a literal + std::to_string(...) chain.
        std::string argument = "-string=S";
        argument += std::to_string(seed);
        argument += '=';
        arguments.push_back(argument + value);
    }
    arguments.push_back(dir / "a.txt");
    const RunResult run = runWriterWith(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("do not fit the information block"), std::string::npos) << run.err;
    EXPECT_FALSE(dir.names().count("doc"));
}

// Names at the field's limit are taken (34 bytes in 0x0102, with no terminator).
TEST(RefusalLimits, NameOfExactlyTheFieldSizeIsWritten) {
    TempDir dir;
    writeFile(dir / kName34, textBytes(200));
    const RunResult run = runWriterWith(
        {"-out=" + (dir / "doc"), "-username=u", "-password=p", "-format=0102", dir / kName34});
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedDocument document = decodeDocument(dir / "doc", "u", "p");
    ASSERT_EQ(document.result, 0);
    ASSERT_EQ(document.entries.size(), 1u);
    EXPECT_EQ(document.entries[0].name, kName34);
}

TEST(RefusalForce, ForceReplacesAnExistingDocument) {
    TempDir dir;
    writeFile(dir / "a.txt", textBytes(100));
    writeFile(dir / "doc", {9, 9, 9});
    const RunResult run = runWriterWith({"-out=" + (dir / "doc"), "-force", "-username=u",
                                         "-password=p", "-rounds=1", dir / "a.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decodeDocument(dir / "doc", "u", "p").result, 0);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"a.txt", "doc"}));
}

// A symbolic link at the output path is never written through: it counts as
// an existing file (a dangling one too, refused before any credential is
// read), and -force replaces the link itself.
TEST(RefusalForce, LinkAtTheOutputIsReplacedNotFollowed) {
    struct Case {
        const char* label;
        bool force;
        int status;
    };
    for (const Case c :
         {Case{"no force", false, writer::kExitOutput}, Case{"force", true, writer::kExitOk}}) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        writeFile(dir / "a.txt", textBytes(100));
        writeFile(dir / "target", {4, 5});
        ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
        for (const char* out : {"link", "dangling"}) {
            std::FILE* noInput = std::tmpfile();
            ASSERT_NE(noInput, nullptr);
            writer::CredentialSources sources;
            sources.input = ::fileno(noInput);
            std::vector<std::string> arguments = {"-out=" + (dir / out), "-username=u",
                                                  "-passwordfromstdin", "-rounds=1", dir / "a.txt"};
            if (c.force) {
                std::fputs("p\n", noInput);
                std::rewind(noInput);
                arguments.push_back("-force");
            }
            const RunResult run = runWriterWith(arguments, sources);
            std::fclose(noInput);
            EXPECT_EQ(run.status, c.status) << out << ": " << run.err;
            struct stat status;
            ASSERT_EQ(::lstat((dir / out).c_str(), &status), 0);
            EXPECT_EQ(S_ISLNK(status.st_mode), !c.force) << out;
        }
        EXPECT_EQ(readFile(dir / "target"), (Bytes{4, 5}));
        EXPECT_FALSE(dir.names().count("nowhere"));
        if (c.force) {
            EXPECT_EQ(decodeDocument(dir / "link", "u", "p").result, 0);
            EXPECT_EQ(decodeDocument(dir / "dangling", "u", "p").result, 0);
        }
    }
}

// A file too large to store is refused before any credential is read (the
// standard input here is empty); a sparse file costs no disk.
TEST(RefusalLimits, FileTooLargeToStoreIsRefusedFirst) {
    TempDir dir;
    const std::string huge = dir / "huge";
    const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{0xFFFFFFF1}), 0);
    ::close(fd);
    std::FILE* noInput = std::tmpfile();
    ASSERT_NE(noInput, nullptr);
    writer::CredentialSources sources;
    sources.input = ::fileno(noInput);
    const RunResult run = runWriterWith(
        {"-out=" + (dir / "doc"), "-username=u", "-passwordfromstdin", "-store", huge}, sources);
    std::fclose(noInput);
    EXPECT_EQ(run.status, writer::kExitInput);
    EXPECT_NE(run.err.find("[" + huge +
                           "] is too large for an entry (4294967281 bytes to store, "
                           "at most 4294967280)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(dir.names(), (std::set<std::string>{"huge"}));
}

// -help answers on standard output and succeeds; no argument at all is a
// usage error: the same text on standard error, status 2.
TEST(RefusalHelp, HelpAndNoArgumentsPrintTheBanner) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        bool onStandardError;
    } cases[] = {
        {{}, 2, true},
        {{"-help"}, 0, false},
        {{"-out=x", "-help", "-bogus"}, 0, false},
    };
    for (const auto& row : cases) {
        const RunResult run = runWriterWith(row.arguments);
        const std::string& text = row.onStandardError ? run.err : run.out;
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(text.rfind("Tesmera Writer 1.0.0", 0), 0u) << text;
        EXPECT_NE(text.find("-out=<document>"), std::string::npos);
        EXPECT_EQ((row.onStandardError ? run.out : run.err), "");
    }
}

} // namespace
} // namespace writer_test
