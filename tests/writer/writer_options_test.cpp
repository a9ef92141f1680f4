// Options to plan: the defaults each choice falls back on, and the expiry
// times the writer understands.
#include "writer/document_plan.h"
#include "writer/expiry_time.h"
#include "writer/writer_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace writer_test {
namespace {

// Runs the two steps from arguments to plan. False means that either the parser gave an outcome
// other than run or the planner refused, with message passed to both steps.
bool plan(std::vector<const char*> arguments, writer::DocumentPlan& result, std::string& message) {
    // The parser expects the program name first, as in main. The vector is taken by value, so the
    // insertion leaves the table row as it was.
    arguments.insert(arguments.begin(), "tesmera-writerc");
    writer::WriterOptions options;
    if (writer::parseWriterCommandLine(static_cast<int>(arguments.size()), arguments.data(),
                                       options, message) != writer::ParseOutcome::run) {
        return false;
    }
    return writer::planDocument(options, result, message);
}

// The arguments, and then the plan fields expected from them, in the order in which the test
// compares them.
struct DefaultsCase {
    const char* label;
    std::vector<const char*> arguments;
    uint16_t version;
    uint16_t cipherId;
    uint16_t keyBits;
    uint8_t kdfKind;
    uint16_t kdfRounds;
    uint8_t contentDigestId;
    uint16_t documentDigestId;
    uint16_t entryCount;
    bool deflate;
};

// Compare the rows with "plain". Choosing 3des changes the cipher from 5 to 4 and the key from 256
// to 192 bits. The simple derivation has kind 0 and 0 rounds, and takes document digest 2 instead
// of 3. With -endmarker the entry count is 0 although three inputs are given. Of -rounds=7 and
// -rounds=9, the later one counts.
const DefaultsCase kDefaults[] = {
    {"plain", {"-out=d", "a", "b"}, 0x0103, 5, 256, 4, 600, 3, 3, 2, true},
    {"3des_keeps_192_bits", {"-out=d", "-cipher=3des", "a"}, 0x0103, 4, 192, 4, 600, 3, 3, 1, true},
    {"keccak_kdf_keeps_600",
     {"-out=d", "-kdf=pbkdf2-keccak", "a"},
     0x0103,
     5,
     256,
     3,
     600,
     3,
     3,
     1,
     true},
    {"format_0102_takes_simple_and_sha1",
     {"-out=d", "-format=0102", "a"},
     0x0102,
     5,
     256,
     0,
     0,
     3,
     2,
     1,
     true},
    {"simple_takes_sha1",
     {"-out=d", "-kdf=simple", "-store", "a"},
     0x0103,
     5,
     256,
     0,
     0,
     3,
     2,
     1,
     false},
    {"endmarker_counts_nothing",
     {"-out=d", "-endmarker", "-digest=none", "a", "b", "c"},
     0x0103,
     5,
     256,
     4,
     600,
     0,
     3,
     0,
     true},
    {"last_value_wins",
     {"-out=d", "-rounds=7", "-rounds=9", "-keybits=128", "a"},
     0x0103,
     5,
     128,
     4,
     9,
     3,
     3,
     1,
     true},
};

void PrintTo(const DefaultsCase& c, std::ostream* os) {
    *os << c.label;
}

class Defaults : public testing::TestWithParam<DefaultsCase> {};

TEST_P(Defaults, PlanHoldsTheChosenFields) {
    const DefaultsCase& c = GetParam();
    writer::DocumentPlan result;
    std::string message;
    // Stops on failure, because the fields of an unfinished plan say nothing about the defaults.
    ASSERT_TRUE(plan(c.arguments, result, message)) << message;
    const codec::EncoderSettings& s = result.settings;
    EXPECT_EQ(s.version, c.version);
    EXPECT_EQ(s.cipherId, c.cipherId);
    EXPECT_EQ(s.keyBits, c.keyBits);
    EXPECT_EQ(s.kdfKind, c.kdfKind);
    EXPECT_EQ(s.kdfRounds, c.kdfRounds);
    EXPECT_EQ(s.contentDigestId, c.contentDigestId);
    EXPECT_EQ(s.documentDigestId, c.documentDigestId);
    EXPECT_EQ(s.entryCount, c.entryCount);
    EXPECT_EQ(result.deflate, c.deflate);
    // No row gives -string, so no flag may be set. PlanStrings covers the case where one is.
    EXPECT_EQ(s.documentFlags, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Defaults, testing::ValuesIn(kDefaults),
                         [](const auto& info) { return std::string(info.param.label); });

// The two flags say whether the plan leaves the user name or the password to be asked for.
struct CredentialCase {
    std::vector<const char*> arguments;
    bool askUserName;
    bool askPassword;
};

// The writer asks for what the reader will ask for, unless it was given.
TEST(PlanCredentials, AsksForWhatTheDocumentNeeds) {
    // An empty value still counts as given: "-username=" switches the question off just as a name
    // would. -passwordfromstdin supplies no password on the command line, so askPassword stays
    // true.
    const CredentialCase cases[] = {
        {{"-out=d", "a"}, true, true},
        {{"-out=d", "-username=", "a"}, false, true},
        {{"-out=d", "-password=", "a"}, true, false},
        {{"-out=d", "-nousername", "a"}, false, true},
        {{"-out=d", "-nocredentials", "a"}, false, false},
        {{"-out=d", "-passwordfromstdin", "a"}, true, true},
    };
    for (const CredentialCase& c : cases) {
        writer::DocumentPlan result;
        std::string message;
        ASSERT_TRUE(plan(c.arguments, result, message)) << message;
        // arguments[1] is the part that differs between the rows, which makes it a useful label in
        // a failure.
        EXPECT_EQ(result.askUserName, c.askUserName) << c.arguments[1];
        EXPECT_EQ(result.askPassword, c.askPassword) << c.arguments[1];
    }
}

TEST(PlanEntries, NamesAreTheBaseNamesInOrder) {
    writer::DocumentPlan result;
    std::string message;
    // "./-dash" is how a file whose name starts with a dash can be given without being taken for
    // an option. The entry is still named "-dash".
    ASSERT_TRUE(plan({"-out=d", "/x/y/report.pdf", "notes.txt", "./-dash"}, result, message));
    ASSERT_EQ(result.entries.size(), 3u);
    EXPECT_EQ(result.entries[0].name, "report.pdf");
    // The path keeps its directory, since the file is opened through it. Only the stored name is
    // shortened.
    EXPECT_EQ(result.entries[0].path, "/x/y/report.pdf");
    EXPECT_EQ(result.entries[1].name, "notes.txt");
    EXPECT_EQ(result.entries[2].name, "-dash");
}

TEST(PlanStrings, ValueMayHoldEqualsSignsAndSetsTheInfoFlag) {
    writer::DocumentPlan result;
    std::string message;
    // The name ends at the first equals sign: "Title=a=b" gives the name "Title" and the value
    // "a=b", and "Prompt=" gives an empty value.
    ASSERT_TRUE(plan({"-out=d", "-string=Title=a=b", "-string=Prompt=", "a"}, result, message));
    ASSERT_EQ(result.strings.size(), 2u);
    EXPECT_EQ(result.strings[0].name, "Title");
    EXPECT_EQ(result.strings[0].value, "a=b");
    EXPECT_EQ(result.strings[1].value, "");
    // Compared as a whole and not masked, so a second flag set by mistake would fail the test.
    EXPECT_EQ(result.settings.documentFlags, codec::kFlagInfoBlock);
}

// For rows with valid set to false, seconds is a filler that the test does not compare.
struct ExpiryCase {
    const char* text;
    bool valid;
    int32_t seconds;
};

// The largest time accepted is 2147483646, in both notations. An offset is taken off to get UTC:
// 03:46:40+02:00 is 01:46:40Z. Without seconds the time is at :00, so 01:46 gives 1000000000 - 40
// = 999999960. 2024-02-29 is a leap day, and the same day in 2023 is refused. Plain "0" is
// accepted, but a date that works out to second 0 is not.
const ExpiryCase kExpiries[] = {
    {"0", true, 0},
    {"1", true, 1},
    {"2147483646", true, 0x7FFFFFFE},
    {"2147483647", false, 0}, // reads back as never
    {"2038-01-19T03:14:06Z", true, 0x7FFFFFFE},
    {"2038-01-19T03:14:07Z", false, 0},
    {"2147483648", false, 0},
    {"99999999999999999999", false, 0},
    {"1970-01-01", false, 0}, // second 0 would mean never
    {"1970-01-01T00:00:01Z", true, 1},
    {"2001-09-09T01:46:40Z", true, 1000000000},
    {"2001-09-09 01:46:40", true, 1000000000},
    {"2001-09-09T03:46:40+02:00", true, 1000000000},
    {"2001-09-08T23:46:40-02:00", true, 1000000000},
    {"2001-09-09T01:46", true, 999999960},
    {"2024-02-29", true, 1709164800},
    {"2023-02-29", false, 0},
    {"2030-13-01", false, 0},
    {"2030-01-01T24:00:00", false, 0},
    {"2030-01-01T10:00:00+2", false, 0},
    {"2030-01-01junk", false, 0},
    {"", false, 0},
    {"12e3", false, 0},
};

TEST(Expiry, SecondsAndDates) {
    for (const ExpiryCase& c : kExpiries) {
        // No valid row expects -1, so a parser that returned true without storing a result would
        // be noticed.
        int32_t seconds = -1;
        std::string message;
        EXPECT_EQ(writer::parseExpiry(c.text, seconds, message), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        } else {
            // A refusal has to come with a reason that can be shown to the user.
            EXPECT_FALSE(message.empty()) << c.text;
        }
    }
}

} // namespace
} // namespace writer_test
