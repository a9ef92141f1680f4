/*
 * Holds the front end's default texts in one constant table and looks them up by key. Two of the
 * texts end in the download address and are joined at compile time; the table keeps only pointers
 * to them. Callers get pointers into this static storage, so nothing is to be freed.
 */
#include "cli/default_messages.h"

#include "cli/joined_text.h"
#include "cli/version.h"

#include <cstring>

namespace cli {
namespace {

// Must stay a named object with static storage: kMessages keeps the pointer from data(), which a
// temporary array would leave dangling.
constexpr auto kIncorrectVersionText =
    joinTexts("The chosen file requires a newer version of the Tesmera Reader in order to be "
              "opened.\n\nPlease download the latest version from ",
              kDownloadUrl);
constexpr auto kNotSupportedText =
    joinTexts("Cannot open this document because this version of the Tesmera Reader\ndoes not "
              "support the encryption format used on the selected document.\n\nPlease download the "
              "latest version from ",
              kDownloadUrl);

// The bound is fixed, so an extra entry fails to compile, but a missing one leaves a null key at
// the end that strcmp in defaultMessageText would then read.
constexpr DefaultMessage kMessages[kDefaultMessageCount] = {
    {"cantOpenFile",
     "Cannot open file.  It either does not exist, or is not a valid Tesmera Encrypted Document"},
    {"cantCreateTempFile", "Cannot write files to disk"},
    {"installed", "Tesmera Reader Installed"},
    {"alreadyInstalled", "Tesmera Reader has already been installed"},
    {"cantDecodeFile",
     "Unable to decode this document.  You may have entered your user authentication details "
     "incorrectly.\n\nPlease remember that all authentication details are case sensitive."},
    {"fileCorrupt", "Unable to decode this document.  The file appears to be corrupt."},
    {"cantOpenViewer", ""},
    {"incorrectVersion", kIncorrectVersionText.data()},
    {"notSupported", kNotSupportedText.data()},
    {"expired", "Cannot open this document because the content of this document has expired."},
    {"okToDeleteTitle", "Tesmera Reader"},
    {"okToDelete",
     "Click Ok when you have finished viewing the document, so that temporary files may be "
     "deleted"},
    {"title", "Open Encrypted Document"},
    {"errorTitle", "Tesmera Reader"},
    {"stopTitle", "Tesmera Reader"},
    {"infoTitle", "Tesmera Reader"},
    {"userNameLabel", "Username"},
    {"passwordLabel", "Password"},
    {"prompt", ""},
    {"openingTitle", "Tesmera Reader"},
    {"openingText", "Opening your document.\n\nPlease wait..."},
    {"hyperlinkUrl", ""},
    {"hyperlinkText", ""},
    {"outOfMemory", "Not enough memory available"},
};

} // namespace

const DefaultMessage* defaultMessages() {
    return kMessages;
}

const char* defaultMessageText(const char* key) {
    if (key == nullptr) {
        return nullptr;
    }
    // Linear search with exact, case-sensitive comparison. A known key with an empty text, such as
    // "prompt", yields "" and not null, so callers can tell it from an unknown key.
    for (const DefaultMessage& message : kMessages) {
        if (std::strcmp(message.key, key) == 0) {
            return message.text;
        }
    }
    return nullptr;
}

} // namespace cli
