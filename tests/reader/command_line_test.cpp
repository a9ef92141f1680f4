/*
 * Pins down the results of the command-line parser, the two ends of the usage text and the pause
 * arithmetic of the failure wait. The parser tests go through one helper, which adds the program
 * name and fills the caller's options object. The pause test runs a table of clock readings, so it
 * needs no real waiting.
 */
#include "reader/command_line.h"
#include "reader/run_flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace {

reader::ParseResult parse(std::vector<const char*> arguments, reader::CommandLineOptions& options) {
    // The parser takes an argv, so index 0 has to be the program name. The vector is a copy, which
    // leaves the caller's indexes alone; the pointers in it still lead to the same literals once
    // it is gone.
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
    // Of two -username options the later one wins.
    EXPECT_STREQ(options.userName, "second");
    EXPECT_STREQ(options.password, "p");
    // An equals sign with nothing behind it gives an empty string, not null.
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
    // A switch still counts with a value attached, as -list=x shows, but a longer word such as
    // -listing is no match and becomes the file name.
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
    // Without this check the subtraction below could point in front of the text.
    ASSERT_GT(length, std::strlen(last));
    EXPECT_STREQ(usage + length - std::strlen(last), last);
}

struct PauseCase {
    struct timespec now;
    std::time_t shown; // what time() reads
    struct timespec pause;
};

// One sleep of the failure wait: to the next whole second, or a millisecond
// when the precise clock is already past the second time() shows.
constexpr PauseCase kPauseCases[] = {
    {{100, 250000000}, 100, {0, 750000000}},
    {{100, 999999999}, 100, {0, 1}},
    {{100, 0}, 100, {1, 0}}, // on the boundary: a whole second, not 10^9 ns
    {{101, 5}, 100, {0, 1000000}},
    {{101, 0}, 100, {0, 1000000}},
};

TEST(FailureWait, EachPauseIsAValidSleepTowardsTheNextSecond) {
    for (const PauseCase& row : kPauseCases) {
        const struct timespec pause = reader::pauseTowardsNextSecond(row.now, row.shown);
        EXPECT_EQ(pause.tv_sec, row.pause.tv_sec) << row.now.tv_sec << "." << row.now.tv_nsec;
        EXPECT_EQ(pause.tv_nsec, row.pause.tv_nsec) << row.now.tv_sec << "." << row.now.tv_nsec;
        EXPECT_LT(pause.tv_nsec, 1000000000L); // nanosleep refuses more
    }
}

} // namespace
