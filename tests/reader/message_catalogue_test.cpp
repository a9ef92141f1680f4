// Document strings against the catalogue: which slots they replace and that a
// message never outlives the value it was taken from.
#include "reader/message_catalogue.h"

#include "expected_messages.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using reader::MessageSlot;

// Adds one string the way the table expects: prepare an entry, fill in all its fields, then
// commit. The ASSERT leaves only this helper, so the calling test carries on after a failure here.
void addString(codec::DocumentStrings& table, const char* name, const char* text,
               bool binary = false) {
    codec::DocumentString* entry = table.prepareEntry();
    ASSERT_NE(entry, nullptr);
    std::strncpy(entry->name, name, sizeof entry->name - 1);
    const size_t length = std::strlen(text);
    // The value is allocated with malloc because owned makes the table responsible for freeing it.
    // The block includes the terminating zero but length does not: "Broken" takes 7 bytes and has
    // length 6.
    entry->value = static_cast<uint8_t*>(std::malloc(length + 1));
    std::memcpy(entry->value, text, length + 1);
    entry->length = static_cast<uint32_t>(length);
    entry->owned = true;
    entry->binary = binary;
    table.commit();
}

class MessageCatalogueTest : public ::testing::Test {
protected:
    // The built-in texts go in first, so a slot that no document string replaces still has its
    // default to compare with.
    MessageCatalogueTest() { reader::fillDefaultMessages(catalogue_); }

    // What the document's loader does: clear, add, mark pending.
    void load(const std::vector<std::pair<const char*, const char*>>& strings) {
        // Clearing frees the values of the previous load, so any message still pointing at one
        // would dangle from here on.
        catalogue_.strings().clear();
        for (const auto& [name, text] : strings) {
            addString(catalogue_.strings(), name, text);
        }
        // Loading only marks the strings as pending. The messages change when applyDocumentStrings
        // runs, either called by the test or from within one of the print functions.
        catalogue_.strings().setPending(true);
    }

    reader::MessageCatalogue catalogue_;
};

TEST_F(MessageCatalogueTest, DocumentKeysReplaceTheirSlotsOnly) {
    // Keys match by exact case: CantOpenViewer comes first yet changes nothing, and cantOpenViewer
    // supplies "No viewer". Of the two Title strings the first wins. The keys cantOpenFile and
    // Installed name real slots that a document may not change.
    load({{"CantDecodeFile", "Wrong details"},
          {"CantOpenViewer", "upper-case first letter"},
          {"cantOpenViewer", "No viewer"},
          {"Prompt", ""},
          {"Title", "first"},
          {"Title", "second"},
          {"cantOpenFile", "not replaceable"},
          {"Installed", "not replaceable"},
          {"Unrelated", "kept, unused"}});
    reader::applyDocumentStrings(catalogue_);
    EXPECT_FALSE(catalogue_.stringsPending());
    EXPECT_STREQ(catalogue_.text(MessageSlot::cantDecodeFile), "Wrong details");
    EXPECT_STREQ(reader::messageForError(catalogue_, -15), "Wrong details");
    EXPECT_STREQ(catalogue_.text(MessageSlot::cantOpenViewer), "No viewer");
    EXPECT_STREQ(catalogue_.text(MessageSlot::title), "first");
    EXPECT_STREQ(catalogue_.text(MessageSlot::cantOpenFile), reader_test::kCantOpenFileText);
    EXPECT_STREQ(catalogue_.text(MessageSlot::installed), "Tesmera Reader Installed");
    EXPECT_STREQ(catalogue_.text(MessageSlot::alreadyInstalled),
                 "Tesmera Reader has already been installed");
    EXPECT_STREQ(catalogue_.text(MessageSlot::userNameLabel), "Username");
    // The default prompt is empty as well, so this can't show that an empty value replaces a text;
    // the next test does that with a label.
    EXPECT_STREQ(catalogue_.text(MessageSlot::prompt), "");
    // A string that matches no slot still stays in the table and can be looked up by name.
    EXPECT_NE(reader::findDocumentString(catalogue_, "Unrelated"), nullptr);
}

TEST_F(MessageCatalogueTest, EmptyValueReplacesTheDefault) {
    load({{"UserNameLabel", ""}});
    reader::applyDocumentStrings(catalogue_);
    EXPECT_STREQ(catalogue_.text(MessageSlot::userNameLabel), "");
}

TEST_F(MessageCatalogueTest, BinaryValueReplacesNothing) {
    // Starts from an empty table already marked pending, because load can only add text values.
    load({});
    addString(catalogue_.strings(), "Expired", "raw", true);
    reader::applyDocumentStrings(catalogue_);
    EXPECT_STREQ(reader::messageForError(catalogue_, -10),
                 "Cannot open this document because the content of this document has expired.");
}

TEST_F(MessageCatalogueTest, TextsNeverPointIntoAClearedTable) {
    load({{"FileCorrupt", "Broken"}, {"Expired", "Too late"}});
    reader::applyDocumentStrings(catalogue_);
    ASSERT_STREQ(reader::messageForError(catalogue_, -4), "Broken");
    // A second load frees the values the messages were taken from.
    load({{"FileCorrupt", "Damaged"}});
    // The new strings aren't applied yet, but the text must already have left "Too late", whose
    // memory the second load freed.
    EXPECT_STREQ(reader::messageForError(catalogue_, -10),
                 "Cannot open this document because the content of this document has expired.");
    EXPECT_TRUE(catalogue_.stringsPending());
    reader::applyDocumentStrings(catalogue_);
    EXPECT_STREQ(reader::messageForError(catalogue_, -4), "Damaged");
    // The second load has no Expired string, so applying it must not bring back the first
    // document's text.
    EXPECT_STREQ(reader::messageForError(catalogue_, -10),
                 "Cannot open this document because the content of this document has expired.");
    // Clearing empties the table and also puts the built-in texts back.
    reader::clearDocumentStrings(catalogue_);
    EXPECT_EQ(catalogue_.strings().count(), 0u);
    EXPECT_STREQ(reader::messageForError(catalogue_, -4),
                 "Unable to decode this document.  The file appears to be corrupt.");
}

TEST_F(MessageCatalogueTest, EveryPrintedAnswerAppliesPendingStrings) {
    load({{"CantDecodeFile", "Wrong details"}});
    // Each print runs in a child of its own, so each meets the strings still pending.
    const auto print = [&](const std::function<void()>& body) {
        return reader_test::runInChild([&] {
                   body();
                   return 0;
               })
            .out;
    };
    EXPECT_EQ(print([&] { reader::printErrorString(catalogue_, "-15"); }), "Wrong details\n");
    // printDecodeError starts with an empty line; printDecodeFailure below does not.
    EXPECT_EQ(print([&] { reader::printDecodeError(-15, catalogue_); }),
              "\nDecoding error code : -15\nWrong details\n");
    // Code -17 has no message slot, as the last test shows, so this text doesn't come from
    // messageForError.
    EXPECT_EQ(print([&] { reader::printDecodeFailure(-17, catalogue_); }),
              "Decoding error code : -17\nInvalid encoded file\n");
    const std::string answer = print([&] { reader::printGuiStrings(catalogue_, 0x40000000u); });
    EXPECT_EQ(answer.substr(0, 20), "flags<=>1073741824\nc");
    EXPECT_NE(answer.find("\ncantDecodeFile<=>Wrong details\nfileCorrupt<=>"), std::string::npos);
}

struct CodeCase {
    int code;
    MessageSlot slot;
};

// Several codes share a slot: -4, -8 and -14 all report a corrupt file, so replacing that one text
// changes the message for all three.
constexpr CodeCase kCodes[] = {
    {-1, MessageSlot::cantOpenFile},        {-2, MessageSlot::cantOpenFile},
    {-3, MessageSlot::incorrectVersion},    {-4, MessageSlot::fileCorrupt},
    {-8, MessageSlot::fileCorrupt},         {-14, MessageSlot::fileCorrupt},
    {-5, MessageSlot::notSupported},        {-6, MessageSlot::notSupported},
    {-7, MessageSlot::notSupported},        {-9, MessageSlot::notSupported},
    {-25, MessageSlot::notSupported},       {-10, MessageSlot::expired},
    {-11, MessageSlot::cantCreateTempFile}, {-12, MessageSlot::cantCreateTempFile},
    {-13, MessageSlot::cantCreateTempFile}, {-15, MessageSlot::cantDecodeFile},
    {-16, MessageSlot::outOfMemory},
};

TEST_F(MessageCatalogueTest, ErrorCodesMapToTheirSlots) {
    for (const CodeCase& row : kCodes) {
        // Both sides are char pointers and EXPECT_EQ compares addresses, so the code must lead to
        // that very slot and not just to an equal text.
        EXPECT_EQ(reader::messageForError(catalogue_, row.code), catalogue_.text(row.slot))
            << row.code;
    }
    // Zero, positive numbers and unassigned negative codes give a null pointer, so a caller has to
    // check before printing.
    for (int code : {0, 1, -17, -20, -24, -26, -1000}) {
        EXPECT_EQ(reader::messageForError(catalogue_, code), nullptr) << code;
    }
}

} // namespace
