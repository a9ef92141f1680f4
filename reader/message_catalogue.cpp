#include "reader/message_catalogue.h"

#include "codec/decode_error.h"
#include "reader/terminal_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TESMERA_DOWNLOAD_URL
#error "TESMERA_DOWNLOAD_URL must name the download page"
#endif

namespace reader {
namespace {

struct SlotDescription {
    const char* guiKey;
    const char* documentKey; // null: the document cannot replace the slot
    const char* defaultText;
};

constexpr SlotDescription kSlots[MessageCatalogue::kSlotCount] = {
    {"cantOpenFile", nullptr,
     "Cannot open file.  It either does not exist, or is not a valid Tesmera Encrypted Document"},
    {"cantCreateTempFile", "CantCreateTempFile", "Cannot write files to disk"},
    {"installed", nullptr, "Tesmera Reader Installed"},
    {"alreadyInstalled", nullptr, "Tesmera Reader has already been installed"},
    {"cantDecodeFile", "CantDecodeFile",
     "Unable to decode this document.  You may have entered your user authentication details "
     "incorrectly.\n\nPlease remember that all authentication details are case sensitive."},
    {"fileCorrupt", "FileCorrupt",
     "Unable to decode this document.  The file appears to be corrupt."},
    // The one document key spelled like its GUI key, lower-case first letter included.
    {"cantOpenViewer", "cantOpenViewer", ""},
    {"incorrectVersion", "IncorrectVersion",
     "The chosen file requires a newer version of the Tesmera Reader in order to be "
     "opened.\n\nPlease download the latest version from " TESMERA_DOWNLOAD_URL},
    {"notSupported", "NotSupported",
     "Cannot open this document because this version of the Tesmera Reader\ndoes not support "
     "the encryption format used on the selected document.\n\nPlease download the latest "
     "version from " TESMERA_DOWNLOAD_URL},
    {"expired", "Expired",
     "Cannot open this document because the content of this document has expired."},
    {"okToDeleteTitle", "OkToDeleteTitle", "Tesmera Reader"},
    {"okToDelete", "OkToDelete",
     "Click Ok when you have finished viewing the document, so that temporary files may be "
     "deleted"},
    {"title", "Title", "Open Encrypted Document"},
    {"errorTitle", "ErrorTitle", "Tesmera Reader"},
    {"stopTitle", "StopTitle", "Tesmera Reader"},
    {"infoTitle", "InfoTitle", "Tesmera Reader"},
    {"userNameLabel", "UserNameLabel", "Username"},
    {"passwordLabel", "PasswordLabel", "Password"},
    {"prompt", "Prompt", ""},
    {"openingTitle", "OpeningTitle", "Tesmera Reader"},
    {"openingText", "OpeningText", "Opening your document.\n\nPlease wait..."},
    {"hyperlinkUrl", "HyperlinkUrl", ""},
    {"hyperlinkText", "HyperlinkText", ""},
    {"outOfMemory", "OutOfMemory", "Not enough memory available"},
};

constexpr const char* kInvalidErrorValue =
    "An invalid error value was specified, expected a negative number matching a valid error "
    "code.";
constexpr const char* kUnknownErrorCode = "Unknown error code specified";
constexpr const char* kInvalidEncodedFile = "Invalid encoded file";
// Longest accepted "-geterrorstring" value, sign included.
constexpr size_t kMaxErrorValueLength = 6;

const SlotDescription& describe(MessageSlot slot) {
    return kSlots[static_cast<uint32_t>(slot)];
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
    case -9: // no decoder failure returns it, yet the code keeps its message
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
    return std::strlen(value) <= kMaxErrorValueLength && std::atoi(value) < 0;
}

} // namespace

MessageCatalogue::MessageCatalogue() : appliedGeneration_(strings_.generation()) {
    restoreDefaults();
}

const char* MessageCatalogue::text(MessageSlot slot) const {
    if (tableChangedSinceApplied()) {
        return defaultMessage(slot);
    }
    return messages_[static_cast<uint32_t>(slot)];
}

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
        messages_[index] = kSlots[index].defaultText;
    }
    appliedGeneration_ = strings_.generation();
}

const char* defaultMessage(MessageSlot slot) {
    return describe(slot).defaultText;
}

const char* guiKey(MessageSlot slot) {
    return describe(slot).guiKey;
}

const char* documentKey(MessageSlot slot) {
    return describe(slot).documentKey;
}

void fillDefaultMessages(MessageCatalogue& catalogue) {
    catalogue.restoreDefaults();
    catalogue.strings().setPending(false);
}

void clearDocumentStrings(MessageCatalogue& catalogue) {
    catalogue.strings().clear();
    fillDefaultMessages(catalogue);
}

const codec::DocumentString* findDocumentString(const MessageCatalogue& catalogue,
                                                const char* name) {
    return catalogue.strings().find(name);
}

void applyDocumentStrings(MessageCatalogue& catalogue) {
    catalogue.dropStaleTexts();
    for (uint32_t index = 0; index < MessageCatalogue::kSlotCount; ++index) {
        const MessageSlot slot = slotAt(index);
        const char* key = documentKey(slot);
        if (key == nullptr) {
            continue;
        }
        const codec::DocumentString* found = findDocumentString(catalogue, key);
        if (found == nullptr || found->binary) {
            continue;
        }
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
    if (!slotForError(code, slot)) {
        return nullptr;
    }
    return catalogue.text(slot);
}

void printDecodeError(int code, MessageCatalogue& catalogue) {
    std::printf("\n");
    printDecodeFailure(code, catalogue);
}

void printDecodeFailure(int code, MessageCatalogue& catalogue) {
    applyPendingStrings(catalogue);
    const char* message = messageForError(catalogue, code);
    std::printf("Decoding error code : %d\n", code);
    // The message may be the document's own wording.
    printDocumentText(stdout, message != nullptr ? message : kInvalidEncodedFile);
    std::fputs("\n", stdout);
}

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
    std::printf("flags<=>%d\n", static_cast<int32_t>(documentFlags));
    applyPendingStrings(catalogue);
    for (uint32_t index = 0; index < MessageCatalogue::kSlotCount; ++index) {
        const MessageSlot slot = slotAt(index);
        std::printf("%s%s%s\n", guiKey(slot), "<=>", catalogue.text(slot));
    }
}

} // namespace reader
