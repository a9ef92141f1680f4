/*
 * Checks the reader's argument parsing, usage text and failure wait by direct calls, without
 * starting the program. The parser tests go through one helper that adds the program name, then
 * look at the options it filled. The wait is tested on clock readings held in a table, so no test
 * sleeps.
 */
#include "reader/command_line.h"
#include "reader/run_flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace {

// The vector is a copy and is gone on return, but the options point at the strings themselves,
// which must outlive them; the tests pass literals.
reader::ParseResult parse(std::vector<const char*> arguments, reader::CommandLineOptions& options) {
    arguments.insert(arguments.begin(), "tesmera-readerc");
    return reader::parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), options);
}

TEST(ParseCommandLine, StoresSwitchesValuesAndTheFileName) {
    reader::CommandLineOptions options;
    const std::vector<const char*> arguments = {
        "-username=first", "-passwordfromstdin", "-synchronous",
        "doc.emd",         "-username=second",   "-outdir=",
        "-openwith",       "-internalguicall=x", "-password=p"};
    const reader::ParseResult result = parse(arguments, options);
    ASSERT_EQ(result.outcome, reader::ParseOutcome::run);
    EXPECT_STREQ(options.userName, "second");
    EXPECT_STREQ(options.password, "p");
    EXPECT_STREQ(options.outDir, "");
    EXPECT_EQ(options.openWith, nullptr); // written without "=": absent
    EXPECT_EQ(options.errorString, nullptr);
    EXPECT_STREQ(options.fileName, "doc.emd");
    EXPECT_TRUE(options.passwordFromStdin);
    EXPECT_TRUE(options.synchronous);
    EXPECT_TRUE(options.internalGuiCall);
    EXPECT_FALSE(options.list);
    // Values point into the argument vector; nothing is copied.
    EXPECT_EQ(options.fileName, arguments[3]);
}

TEST(ParseCommandLine, NewOptionsMatchOnlyTheirOwnSpellings) {
    reader::CommandLineOptions options;
    // A switch still counts with a value attached, as in -list=x, but -listing must not match
    // -list by its beginning and so becomes the file name.
    ASSERT_EQ(parse({"-list=x", "-test", "-listing"}, options).outcome, reader::ParseOutcome::run);
    EXPECT_TRUE(options.list);
    EXPECT_TRUE(options.test);
    EXPECT_STREQ(options.fileName, "-listing");
}

TEST(UsageText, EndsWithTheLastOptionLineAndNoLineEnd) {
    const char* usage = reader::usageText();
    EXPECT_EQ(std::strncmp(usage, "Tesmera Reader ", 15), 0);
    const char* last = "      -openwith=<application> The application to open the first extracted "
                       "file with";
    const size_t length = std::strlen(usage);
    // An ASSERT, because the next line would otherwise step back to before the start of a shorter
    // text.
    ASSERT_GT(length, std::strlen(last));
    EXPECT_STREQ(usage + length - std::strlen(last), last);
}

struct WaitCase {
    struct timespec monotonic;
    struct timespec calendar;
    struct timespec deadline;
};

// The failure wait ends on the monotonic clock where the calendar's whole
// second has passed the failure's second + 3: three to four seconds on.
constexpr WaitCase kWaitCases[] = {
    {{50, 100}, {100, 250000000}, {53, 750000100}},
    {{50, 900000000}, {100, 250000000}, {54, 650000000}},
    {{50, 0}, {100, 0}, {54, 0}}, // on the boundary: four seconds
    {{50, 0}, {100, 999999999}, {53, 1}},
    {{7, 0}, {-1, -1}, {11, 0}}, // no calendar: four seconds
};

TEST(FailureWait, EndsThreeToFourSecondsOnTheMonotonicClock) {
    for (const WaitCase& row : kWaitCases) {
        // In the second row the calendar reads 100.25 s, so second 103 has passed at 104, 3.75 s
        // later; 50.9 + 3.75 gives 54.65, with the nanoseconds carried into the seconds.
        const struct timespec deadline = reader::failureWaitDeadline(row.monotonic, row.calendar);
        EXPECT_EQ(deadline.tv_sec, row.deadline.tv_sec) << row.calendar.tv_nsec;
        EXPECT_EQ(deadline.tv_nsec, row.deadline.tv_nsec) << row.calendar.tv_nsec;
    }
}

} // namespace
