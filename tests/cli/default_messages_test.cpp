// The 24 default messages: their keys in the order of the "-internalguicall"
// answer, and the lookup by key.
#include "cli/default_messages.h"
#include "cli/version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Position matters: entry i must be the key of message i, so a new message needs its key inserted
// here at the same place.
constexpr const char* kKeysInOrder[] = {
    "cantOpenFile",    "cantCreateTempFile",
    "installed",       "alreadyInstalled",
    "cantDecodeFile",  "fileCorrupt",
    "cantOpenViewer",  "incorrectVersion",
    "notSupported",    "expired",
    "okToDeleteTitle", "okToDelete",
    "title",           "errorTitle",
    "stopTitle",       "infoTitle",
    "userNameLabel",   "passwordLabel",
    "prompt",          "openingTitle",
    "openingText",     "hyperlinkUrl",
    "hyperlinkText",   "outOfMemory",
};
// Keeps the loop below within this array, and stops the build when a key is added or dropped on
// one side only.
static_assert(std::size(kKeysInOrder) == cli::kDefaultMessageCount);

TEST(DefaultMessages, KeysInAnswerOrderAndEachFoundByItsKey) {
    const cli::DefaultMessage* messages = cli::defaultMessages();
    for (size_t index = 0; index < cli::kDefaultMessageCount; ++index) {
        EXPECT_STREQ(messages[index].key, kKeysInOrder[index]) << index;
        // EXPECT_EQ compares C strings by address, unlike EXPECT_STREQ, so the lookup has to
        // return the table's own text pointer, not an equal copy.
        EXPECT_EQ(cli::defaultMessageText(kKeysInOrder[index]), messages[index].text) << index;
    }
}

TEST(DefaultMessages, SampleTextsAndUnknownKeys) {
    EXPECT_STREQ(cli::defaultMessageText("installed"), "Tesmera Reader Installed");
    // A known key may have an empty text; only an unknown key gives null.
    EXPECT_STREQ(cli::defaultMessageText("prompt"), "");
    EXPECT_STREQ(cli::defaultMessageText("openingText"),
                 "Opening your document.\n\nPlease wait...");
    const std::string url = cli::kDownloadUrl;
    for (const char* key : {"incorrectVersion", "notSupported"}) {
        const std::string text = cli::defaultMessageText(key);
        ASSERT_GT(text.size(), url.size()) << key;
        // The 5 is the length of "from ". With a 30-character URL and a 50-character text, substr
        // starts at 15 and takes the last 35 characters.
        EXPECT_EQ(text.substr(text.size() - url.size() - 5), "from " + url) << key;
    }
    // Keys are exact: the document's spelling and other cases are not keys here.
    for (const char* key : {"Installed", "CantCreateTempFile", "installed ", "", "flags"}) {
        EXPECT_EQ(cli::defaultMessageText(key), nullptr) << key;
    }
    EXPECT_EQ(cli::defaultMessageText(nullptr), nullptr);
}

} // namespace
