/*
 * Exercises the DocumentStrings table directly, with entries filled in by hand. An entry is added
 * in two steps: prepareEntry hands out a zeroed slot, and commit makes it count and lets find see
 * it. A value flagged as owned is released by the table, while a borrowed one stays with the
 * caller. clear empties the table, which can then be filled again.
 */
#include "codec/document_strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace codec {
namespace {

// Adds an owned text entry the way the loader does.
bool addText(DocumentStrings& table, const char* name, const char* text) {
    DocumentString* entry = table.prepareEntry();
    if (entry == nullptr) {
        return false;
    }
    std::strcpy(entry->name, name);
    entry->length = static_cast<uint32_t>(std::strlen(text));
    // One byte more than length, for the terminator. The table takes over this block because owned
    // is set.
    entry->value = static_cast<uint8_t*>(std::malloc(entry->length + 1));
    std::memcpy(entry->value, text, entry->length + 1);
    entry->owned = true;
    table.commit();
    return true;
}

const char* textOf(const DocumentString* entry) {
    return entry == nullptr ? nullptr : reinterpret_cast<const char*>(entry->value);
}

TEST(DocumentStrings, FindsTheFirstEntryOfANameCaseSensitively) {
    DocumentStrings table;
    ASSERT_TRUE(addText(table, "Title", "first"));
    ASSERT_TRUE(addText(table, "title", "lower"));
    ASSERT_TRUE(addText(table, "Title", "second"));
    EXPECT_EQ(table.count(), 3u);
    EXPECT_STREQ(textOf(table.find("Title")), "first");
    EXPECT_STREQ(textOf(table.find("title")), "lower");
    EXPECT_EQ(table.find("Titl"), nullptr);
    EXPECT_EQ(table.find("TITLE"), nullptr);
}

TEST(DocumentStrings, UncommittedEntryIsNeitherFoundNorLeaked) {
    DocumentStrings table;
    DocumentString* entry = table.prepareEntry();
    ASSERT_NE(entry, nullptr);
    std::strcpy(entry->name, "Dropped");
    entry->value = static_cast<uint8_t*>(std::malloc(16));
    entry->owned = true;
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.find("Dropped"), nullptr);

    DocumentString* again = table.prepareEntry();
    // Without a commit the same slot is handed out again, and the value it held must have been
    // released before the slot is zeroed.
    EXPECT_EQ(again, entry);
    EXPECT_EQ(again->value, nullptr) << "a reused entry comes back zeroed";
    EXPECT_EQ(again->name[0], '\0');
}

TEST(DocumentStrings, HoldsAtMost128Entries) {
    DocumentStrings table;
    for (int i = 0; i < 128; ++i) {
        ASSERT_TRUE(addText(table, std::string("S").append(std::to_string(i)).c_str(), "v"));
    }
    EXPECT_EQ(table.prepareEntry(), nullptr);
    // prepareEntry gave no slot, so this commit has nothing to add and must leave the count at
    // 128.
    table.commit();
    EXPECT_EQ(table.count(), 128u);
    EXPECT_NE(table.find("S127"), nullptr);
}

TEST(DocumentStrings, ClearEmptiesTheTableAndBumpsTheGeneration) {
    DocumentStrings table;
    ASSERT_TRUE(addText(table, "Prompt", "Enter"));
    uint8_t borrowed[] = "not ours";
    DocumentString* entry = table.prepareEntry();
    std::strcpy(entry->name, "Borrowed");
    entry->value = borrowed;
    entry->owned = false;
    table.commit();
    table.setPending(true);
    // Kept to compare for inequality below; the test does not rely on how far the generation
    // moves.
    const uint32_t generation = table.generation();

    table.clear(); // frees the owned value only (the sanitizer build checks both ways)
    EXPECT_EQ(table.count(), 0u);
    EXPECT_FALSE(table.pending());
    EXPECT_NE(table.generation(), generation);
    EXPECT_EQ(table.find("Prompt"), nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(borrowed), "not ours");
    ASSERT_TRUE(addText(table, "Prompt", "Again"));
    EXPECT_STREQ(textOf(table.find("Prompt")), "Again");
}

} // namespace
} // namespace codec
