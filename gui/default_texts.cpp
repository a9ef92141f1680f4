/*
 * Chooses the wording the windows show. A text equal to the reader's built-in default appears in
 * the user's language, while a text of the document's own goes through documentText instead.
 * shownText starts from a message key, and shownReaderText from a finished text whose key it has
 * to find first; both end in defaultText for a default. That function looks the key up in the
 * table below, translates the entry and fills in the download address.
 */
#include "gui/default_texts.h"

#include "cli/default_messages.h"
#include "cli/version.h"
#include "gui/dialog_parts.h"
#include "gui/document_texts.h"

#include <QCoreApplication>

#include <cstring>

namespace gui {
namespace {

// The defaults as lupdate reads them, word for word the reader's; a download
// address stands as %1 (it is set when the program is configured).
struct TranslatableDefault {
    // The same key that cli::defaultMessageText takes.
    const char* key;
    // The English text, which is also what the translation is looked up by; without a translation
    // it is shown itself.
    const char* source;
};

// QT_TRANSLATE_NOOP only marks a literal for lupdate and leaves it unchanged; the lookup happens
// in translated, which must name the same "DefaultMessages" context. Changing a source text here
// cuts it off from its existing translations.
constexpr TranslatableDefault kDefaults[] = {
    {"cantOpenFile",
     QT_TRANSLATE_NOOP("DefaultMessages", "Cannot open file.  It either does not exist, or is not "
                                          "a valid Tesmera Encrypted Document")},
    {"cantCreateTempFile", QT_TRANSLATE_NOOP("DefaultMessages", "Cannot write files to disk")},
    {"installed", QT_TRANSLATE_NOOP("DefaultMessages", "Tesmera Reader Installed")},
    {"alreadyInstalled",
     QT_TRANSLATE_NOOP("DefaultMessages", "Tesmera Reader has already been installed")},
    {"cantDecodeFile",
     QT_TRANSLATE_NOOP("DefaultMessages",
                       "Unable to decode this document.  You may have entered your user "
                       "authentication details incorrectly.\n\nPlease remember that all "
                       "authentication details are case sensitive.")},
    {"fileCorrupt", QT_TRANSLATE_NOOP("DefaultMessages", "Unable to decode this document.  The "
                                                         "file appears to be corrupt.")},
    {"incorrectVersion",
     QT_TRANSLATE_NOOP("DefaultMessages",
                       "The chosen file requires a newer version of the Tesmera Reader in order "
                       "to be opened.\n\nPlease download the latest version from %1")},
    {"notSupported",
     QT_TRANSLATE_NOOP("DefaultMessages",
                       "Cannot open this document because this version of the Tesmera "
                       "Reader\ndoes not support the encryption format used on the selected "
                       "document.\n\nPlease download the latest version from %1")},
    {"expired", QT_TRANSLATE_NOOP("DefaultMessages", "Cannot open this document because the "
                                                     "content of this document has expired.")},
    {"okToDeleteTitle", QT_TRANSLATE_NOOP("DefaultMessages", "Tesmera Reader")},
    {"okToDelete",
     QT_TRANSLATE_NOOP("DefaultMessages", "Click Ok when you have finished viewing the document, "
                                          "so that temporary files may be deleted")},
    {"title", QT_TRANSLATE_NOOP("DefaultMessages", "Open Encrypted Document")},
    {"errorTitle", QT_TRANSLATE_NOOP("DefaultMessages", "Tesmera Reader")},
    {"stopTitle", QT_TRANSLATE_NOOP("DefaultMessages", "Tesmera Reader")},
    {"infoTitle", QT_TRANSLATE_NOOP("DefaultMessages", "Tesmera Reader")},
    {"userNameLabel", QT_TRANSLATE_NOOP("DefaultMessages", "Username")},
    {"passwordLabel", QT_TRANSLATE_NOOP("DefaultMessages", "Password")},
    {"openingTitle", QT_TRANSLATE_NOOP("DefaultMessages", "Tesmera Reader")},
    {"openingText",
     QT_TRANSLATE_NOOP("DefaultMessages", "Opening your document.\n\nPlease wait...")},
    {"outOfMemory", QT_TRANSLATE_NOOP("DefaultMessages", "Not enough memory available")},
};

// Null when the key has no entry. The key itself must not be null, because strcmp reads it. The
// result points into the constant table and stays valid.
const TranslatableDefault* findDefault(const char* key) {
    for (const TranslatableDefault& entry : kDefaults) {
        if (std::strcmp(entry.key, key) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

QString translated(const TranslatableDefault& entry) {
    const QString text = QCoreApplication::translate("DefaultMessages", entry.source);
    // The test looks at the source, since calling arg on a text without a place marker makes Qt
    // log a warning. "expired" returns here; "notSupported" goes on to have its %1 filled.
    if (!QByteArray(entry.source).contains("%1")) {
        return text;
    }
    return text.arg(QString::fromUtf8(cli::kDownloadUrl));
}

} // namespace

// Falls back in steps: the translated table entry, then the reader's untranslated default, then an
// empty string for a key neither of them knows.
QString defaultText(const char* key) {
    const TranslatableDefault* entry = findDefault(key);
    if (entry != nullptr) {
        return translated(*entry);
    }
    // The defaults that are empty have nothing to translate.
    const char* text = cli::defaultMessageText(key);
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

// With the key "passwordLabel", the text "Password" comes out translated, while "Passcode" is
// treated as the document's own wording.
QString shownText(const DocumentTexts& texts, const char* key) {
    const std::string& text = texts.text(key);
    const char* fallback = cli::defaultMessageText(key);
    // A key without a default can't be compared, so its text is taken as the document's own.
    if (fallback != nullptr && text == fallback) {
        return defaultText(key);
    }
    return documentText(text);
}

// For a text that arrives without its key. Several keys share the wording "Tesmera Reader"; the
// first match is enough, because equal sources in one context have the same translation.
QString shownReaderText(const std::string& text) {
    for (size_t i = 0; i < cli::kDefaultMessageCount; ++i) {
        const cli::DefaultMessage& message = cli::defaultMessages()[i];
        // An empty text would otherwise match the first default that is empty; it goes to
        // documentText instead.
        if (!text.empty() && text == message.text) {
            return defaultText(message.key);
        }
    }
    return documentText(text);
}

} // namespace gui
