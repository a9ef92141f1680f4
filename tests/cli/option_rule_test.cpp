// Option matching and the rule tables both programs parse their command
// lines with.
#include "cli/option_rule.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char* argument;
    const char* option;
    bool matches;
    const char* value; // null: absent
};

// The four rules: prefix must equal the name; exact length gives no value;
// "=" right after the name gives the rest (possibly empty); anything else fails.
constexpr MatchCase kMatchCases[] = {
    {"-username", "-username", true, nullptr},
    {"-username=bob", "-username", true, "bob"},
    {"-username=", "-username", true, ""},
    {"-username==x", "-username", true, "=x"},
    {"-usernamex", "-username", false, nullptr},
    {"-user", "-username", false, nullptr},
    {"-passwordfromstdin", "-password", false, nullptr},
    {"-Username=bob", "-username", false, nullptr},
    {"-help=1", "-help", true, "1"},
    {"", "-help", false, nullptr},
};

TEST(MatchOption, FollowsTheFourRules) {
    for (const MatchCase& row : kMatchCases) {
        // A marker that no row expects, so a match that forgets to write value fails the checks
        // below.
        const char* value = "unchanged";
        const bool matched = cli::matchOption(row.argument, row.option, value);
        EXPECT_EQ(matched, row.matches) << row.argument << " vs " << row.option;
        // The value is compared only when a match was both expected and found; what a failed match
        // leaves in it is not tested.
        if (!matched || !row.matches) {
            continue;
        }
        if (row.value == nullptr) {
            EXPECT_EQ(value, nullptr) << row.argument;
        } else {
            // "-username=" must give a pointer to an empty string, not null, which is kept for an
            // absent value.
            ASSERT_NE(value, nullptr) << row.argument;
            EXPECT_STREQ(value, row.value) << row.argument;
        }
    }
}

// No test creates an Options object; the struct only supplies members for the rules' member
// pointers to name.
struct Options {
    bool quiet = false;
    bool quieter = false;
    const char* name = nullptr;
};

// "-quiet" stands before "-quieter" on purpose: a lookup that compared only the prefix would stop
// at the shorter name. A flag rule fills the bool member pointer, a value rule the string one, and
// help neither.
constexpr cli::OptionRule<Options> kRules[] = {
    {"-help", cli::OptionKind::help, nullptr, nullptr},
    {"-quiet", cli::OptionKind::flag, &Options::quiet, nullptr},
    {"-quieter", cli::OptionKind::flag, &Options::quieter, nullptr},
    {"-name", cli::OptionKind::value, nullptr, &Options::name},
};

TEST(FindOption, TheFirstMatchingRuleWinsAndUnknownArgumentsMatchNone) {
    const struct {
        const char* argument;
        // Points into kRules, so the test checks which entry was found and not merely an equal
        // one; null means that no rule matches.
        const cli::OptionRule<Options>* rule;
        const char* value;
    } cases[] = {
        {"-help", &kRules[0], nullptr},    {"-quiet", &kRules[1], nullptr},
        {"-quieter", &kRules[2], nullptr}, {"-name=x=y", &kRules[3], "x=y"},
        {"-names", nullptr, nullptr},      {"name", nullptr, nullptr},
    };
    for (const auto& row : cases) {
        const char* value = "unchanged";
        EXPECT_EQ(cli::findOption(kRules, row.argument, value), row.rule) << row.argument;
        if (row.rule != nullptr) {
            // EXPECT_STREQ takes two null pointers as equal, so rows without a value need no
            // branch of their own. For "-name=x=y" the value starts after the first "=", giving
            // "x=y".
            EXPECT_STREQ(value, row.value) << row.argument;
        }
    }
}

struct SuggestCase {
    const char* argument;
    const char* meant; // null: nothing close enough
};

// One edit (a letter added, dropped, changed or two swapped, case aside)
// below six letters, two from six on; the text after "=" never counts.
constexpr SuggestCase kSuggestCases[] = {
    {"-qiuet", "-quiet"},                       // swapped
    {"-quiett", "-quiet"},                      // one added; "-quieter" is two away
    {"-QUIET", "-quiet"},                       // case
    {"--quiet", "-quiet"},                      // a dash too many
    {"-nmae=bob", "-name"},                     // the value is not looked at
    {"-quitere", "-quieter"},                   // two edits in a seven-letter name
    {"-hlp", "-help"},        {"-nm", nullptr}, // two away from a five-letter name
    {"-x", nullptr},          {"-verbose", nullptr}, {"", nullptr},
};

TEST(SuggestOption, NamesTheNearestRuleWhenItIsCloseEnough) {
    for (const SuggestCase& row : kSuggestCases) {
        const char* meant = cli::suggestOption(kRules, row.argument);
        if (row.meant == nullptr) {
            EXPECT_EQ(meant, nullptr) << row.argument << " gave " << meant;
        } else {
            EXPECT_STREQ(meant, row.meant) << row.argument;
        }
    }
}

} // namespace
