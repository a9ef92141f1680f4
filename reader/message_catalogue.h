// The front end's 24 messages, the document strings that may replace them,
// the error-code table, and the three outputs that carry messages: the decode
// error report and the answers to "-geterrorstring" and "-internalguicall".
// Everything printed here goes to standard output, byte for byte as the
// graphical front end parses it.
#pragma once

#include "codec/document_strings.h"

#include <cstdint>
#include <cstdio>

namespace reader {

enum class MessageSlot : uint32_t {
    cantOpenFile,
    cantCreateTempFile,
    installed,
    alreadyInstalled,
    cantDecodeFile,
    fileCorrupt,
    cantOpenViewer,
    incorrectVersion,
    notSupported,
    expired,
    okToDeleteTitle,
    okToDelete,
    title,
    errorTitle,
    stopTitle,
    infoTitle,
    userNameLabel,
    passwordLabel,
    prompt,
    openingTitle,
    openingText,
    hyperlinkUrl,
    hyperlinkText,
    outOfMemory,
};

class MessageCatalogue {
public:
    static constexpr uint32_t kSlotCount = 24;

    MessageCatalogue();
    MessageCatalogue(const MessageCatalogue&) = delete;
    MessageCatalogue& operator=(const MessageCatalogue&) = delete;

    // The table the document's loader fills; it clears and marks it pending itself.
    codec::DocumentStrings& strings() { return strings_; }
    const codec::DocumentStrings& strings() const { return strings_; }
    bool stringsPending() const { return strings_.pending(); }

    // The slot's current text. Once the table has been cleared behind the
    // catalogue's back, the slot reads as its default until strings are applied
    // again, so a text never refers to a freed value.
    const char* text(MessageSlot slot) const;

    // For the free functions below; they keep the invariants.
    void setText(MessageSlot slot, const char* text);
    void restoreDefaults();
    // Texts taken from a table that has since been cleared go back to their defaults.
    void dropStaleTexts();

private:
    bool tableChangedSinceApplied() const { return strings_.generation() != appliedGeneration_; }

    codec::DocumentStrings strings_;
    const char* messages_[kSlotCount];
    uint32_t appliedGeneration_;
};

// The built-in text of a slot (slots 7 and 8 name the build's download page).
const char* defaultMessage(MessageSlot slot);
// The key under which a slot is printed for the graphical front end.
const char* guiKey(MessageSlot slot);
// The name of the document string that replaces a slot, or null when none may.
const char* documentKey(MessageSlot slot);

// All 24 messages to their defaults; nothing pending.
void fillDefaultMessages(MessageCatalogue& catalogue);
// Frees the document's strings, empties the table, then fillDefaultMessages.
void clearDocumentStrings(MessageCatalogue& catalogue);
// The first entry named exactly name (case-sensitive), or null.
const codec::DocumentString* findDocumentString(const MessageCatalogue& catalogue,
                                                const char* name);
// Points each replaceable slot at the value of the document string of its key;
// slots whose key is absent keep their text. A binary value is not text and
// replaces nothing. Clears pending; idempotent.
void applyDocumentStrings(MessageCatalogue& catalogue);
// applyDocumentStrings when strings are pending: what every reader of a
// message calls first.
void applyPendingStrings(MessageCatalogue& catalogue);
// The current text for a decoder code, or null when the code has no message.
// Does not apply pending strings: callers do that first.
const char* messageForError(const MessageCatalogue& catalogue, int code);

// "\nDecoding error code : %d\n%s\n", "Invalid encoded file" for a code without a message.
// Standard output is the protocol's; the modes whose standard output carries
// only their result give standard error.
void printDecodeError(int code, MessageCatalogue& catalogue, std::FILE* out = stdout);
// The report after a failed decode: the same without the leading line end.
void printDecodeFailure(int code, MessageCatalogue& catalogue, std::FILE* out = stdout);
// The "-geterrorstring" answer for value; 0, or -1 for an invalid or unknown code.
int printErrorString(MessageCatalogue& catalogue, const char* value);
// The "-internalguicall" answer: "flags<=>%d\n", then one "key<=>text\n" per slot.
void printGuiStrings(MessageCatalogue& catalogue, uint32_t documentFlags);

} // namespace reader
