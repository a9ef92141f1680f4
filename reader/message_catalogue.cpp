/*
 * Keeps one current text for each message slot and prints the reports and answers built from those
 * texts. Slots start at the cli defaults; once the string table has been filled and marked
 * pending, the next printing function calls applyPendingStrings, which points slots at the
 * document's values. Those pointers borrow from the table, so the catalogue remembers a table
 * generation and falls back to the defaults when the two differ. Decoder codes reach a text
 * through slotForError, where several codes may share one slot.
 */
#include "reader/message_catalogue.h"

#include "cli/default_messages.h"
#include "cli/terminal_text.h"
#include "codec/decode_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace reader {
namespace {

// The document string that may replace each slot (null: none may), in slot
// order; the slot's GUI key and default text come from cli's default messages.
constexpr const char* kDocumentKeys[MessageCatalogue::kSlotCount] = {
    nullptr,
    "CantCreateTempFile",
    nullptr,
    nullptr,
    "CantDecodeFile",
    "FileCorrupt",
    // The one document key spelled like its GUI key, lower-case first letter included.
    "cantOpenViewer",
    "IncorrectVersion",
    "NotSupported",
    "Expired",
    "OkToDeleteTitle",
    "OkToDelete",
    "Title",
    "ErrorTitle",
    "StopTitle",
    "InfoTitle",
    "UserNameLabel",
    "PasswordLabel",
    "Prompt",
    "OpeningTitle",
    "OpeningText",
    "HyperlinkUrl",
    "HyperlinkText",
    "OutOfMemory",
};
// Only the counts are compared; the order of the enumerators, the default messages and
// kDocumentKeys must be kept in step by hand.
static_assert(MessageCatalogue::kSlotCount == cli::kDefaultMessageCount,
              "one slot per default message");

constexpr const char* kInvalidErrorValue =
    "An invalid error value was specified, expected a negative number matching a valid error "
    "code.";
constexpr const char* kUnknownErrorCode = "Unknown error code specified";
constexpr const char* kInvalidEncodedFile = "Invalid encoded file";
// Longest accepted "-geterrorstring" value, sign included.
constexpr size_t kMaxErrorValueLength = 6;

// The slot is used as an index without a range check, so it must be one of the enumerators.
const cli::DefaultMessage& describe(MessageSlot slot) {
    return cli::defaultMessages()[static_cast<uint32_t>(slot)];
}

MessageSlot slotAt(uint32_t index) {
    return static_cast<MessageSlot>(index);
}

// The slot that carries the message of a decoder code, or false when none does.
bool slotForError(int code, MessageSlot& slot) {
    switch (code) {
    case codec::kErrorNotDocument:
    case codec::kErrorShortPreamble:
        slot = MessageSlot::cantOpenFile;
        return true;
    case codec::kErrorVersion:
        slot = MessageSlot::incorrectVersion;
        return true;
    case codec::kErrorCorrupt:
    case codec::kErrorBadEntry:
    case codec::kErrorTruncated:
        slot = MessageSlot::fileCorrupt;
        return true;
    case codec::kErrorUnknownCipher:
    case codec::kErrorKeyLength:
    case codec::kErrorUnknownDigest:
    case codec::kErrorUnusedNotSupported:
    case codec::kErrorKeyDerivation:
        slot = MessageSlot::notSupported;
        return true;
    case codec::kErrorExpired:
        slot = MessageSlot::expired;
        return true;
    case codec::kErrorBeginDocument:
    case codec::kErrorEndDocument:
    case codec::kErrorWrite:
        slot = MessageSlot::cantCreateTempFile;
        return true;
    case codec::kErrorWrongCredentials:
        slot = MessageSlot::cantDecodeFile;
        return true;
    case codec::kErrorOutOfMemory:
        slot = MessageSlot::outOfMemory;
        return true;
    default:
        return false;
    }
}

bool isNegativeErrorValue(const char* value) {
    // The length test comes first and keeps atoi within range: "-99999" has six characters and
    // passes, "-100000" has seven and is refused. Text without a leading number gives 0 and is
    // refused too.
    return std::strlen(value) <= kMaxErrorValueLength && std::atoi(value) < 0;
}

} // namespace

// strings_ is declared before appliedGeneration_, so the table exists when its generation is read
// here.
MessageCatalogue::MessageCatalogue() : appliedGeneration_(strings_.generation()) {
    restoreDefaults();
}

// Being const, this can only bypass a stale array; dropStaleTexts is what resets it.
const char* MessageCatalogue::text(MessageSlot slot) const {
    if (tableChangedSinceApplied()) {
        return defaultMessage(slot);
    }
    return messages_[static_cast<uint32_t>(slot)];
}

// Stores the pointer, not a copy: the text must live until the slot is set again or the table's
// generation changes.
void MessageCatalogue::setText(MessageSlot slot, const char* text) {
    messages_[static_cast<uint32_t>(slot)] = text;
}

void MessageCatalogue::dropStaleTexts() {
    if (tableChangedSinceApplied()) {
        restoreDefaults();
    }
}

void MessageCatalogue::restoreDefaults() {
    for (uint32_t index = 0; index < kSlotCount; ++index) {
        messages_[index] = cli::defaultMessages()[index].text;
    }
    // Every slot now holds a default, so text() may trust the array again for this generation.
    appliedGeneration_ = strings_.generation();
}

const char* defaultMessage(MessageSlot slot) {
    return describe(slot).text;
}

const char* guiKey(MessageSlot slot) {
    return describe(slot).key;
}

const char* documentKey(MessageSlot slot) {
    return kDocumentKeys[static_cast<uint32_t>(slot)];
}

// With pending cleared, the next printing function does not put the document's strings back over
// the defaults.
void fillDefaultMessages(MessageCatalogue& catalogue) {
    catalogue.restoreDefaults();
    catalogue.strings().setPending(false);
}

void clearDocumentStrings(MessageCatalogue& catalogue) {
    // The table is cleared first, so that restoreDefaults records the generation that follows the
    // clearing.
    catalogue.strings().clear();
    fillDefaultMessages(catalogue);
}

const codec::DocumentString* findDocumentString(const MessageCatalogue& catalogue,
                                                const char* name) {
    return catalogue.strings().find(name);
}

void applyDocumentStrings(MessageCatalogue& catalogue) {
    // Needed before any slot is set: only restoreDefaults records a new generation, and until it
    // does text() would ignore the strings applied below.
    catalogue.dropStaleTexts();
    for (uint32_t index = 0; index < MessageCatalogue::kSlotCount; ++index) {
        const MessageSlot slot = slotAt(index);
        const char* key = documentKey(slot);
        // Slots 0, 2 and 3 have no document key and keep their text.
        if (key == nullptr) {
            continue;
        }
        const codec::DocumentString* found = findDocumentString(catalogue, key);
        if (found == nullptr || found->binary) {
            continue;
        }
        // A string without a value becomes an empty text, so no slot ever hands a null pointer to
        // printf.
        catalogue.setText(
            slot, found->value != nullptr ? reinterpret_cast<const char*>(found->value) : "");
    }
    catalogue.strings().setPending(false);
}

void applyPendingStrings(MessageCatalogue& catalogue) {
    if (catalogue.stringsPending()) {
        applyDocumentStrings(catalogue);
    }
}

const char* messageForError(const MessageCatalogue& catalogue, int code) {
    MessageSlot slot;
    // slot has no value until slotForError returns true, so it must not be read on the other path.
    if (!slotForError(code, slot)) {
        return nullptr;
    }
    return catalogue.text(slot);
}

void printDecodeError(int code, MessageCatalogue& catalogue, std::FILE* out) {
    std::fputs("\n", out);
    printDecodeFailure(code, catalogue, out);
}

void printDecodeFailure(int code, MessageCatalogue& catalogue, std::FILE* out) {
    applyPendingStrings(catalogue);
    const char* message = messageForError(catalogue, code);
    std::fprintf(out, "Decoding error code : %d\n", code);
    // The message may be the document's own wording.
    cli::printDocumentText(out, message != nullptr ? message : kInvalidEncodedFile);
    std::fputs("\n", out);
}

// "5" fails the sign test and gets the invalid-value line; "-16" passes and prints the
// out-of-memory text. Pending strings are applied only after that test, as the two fixed replies
// do not depend on them.
int printErrorString(MessageCatalogue& catalogue, const char* value) {
    if (!isNegativeErrorValue(value)) {
        std::printf("%s\n", kInvalidErrorValue);
        return -1;
    }
    applyPendingStrings(catalogue);
    const char* message = messageForError(catalogue, std::atoi(value));
    if (message == nullptr) {
        std::printf("%s\n", kUnknownErrorCode);
        return -1;
    }
    std::printf("%s\n", message);
    return 0;
}

void printGuiStrings(MessageCatalogue& catalogue, uint32_t documentFlags) {
    // The flags go out as a signed number: 0xFFFFFFFF is printed as -1.
    std::printf("flags<=>%d\n", static_cast<int32_t>(documentFlags));
    applyPendingStrings(catalogue);
    for (uint32_t index = 0; index < MessageCatalogue::kSlotCount; ++index) {
        const MessageSlot slot = slotAt(index);
        std::printf("%s%s%s\n", guiKey(slot), "<=>", catalogue.text(slot));
    }
}

} // namespace reader
