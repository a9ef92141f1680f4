// The texts the graphical front end parses, written out independently of the
// reader's own table.
#pragma once

#include "cli/version.h"

#include <string>

namespace reader_test {

// The download page as this build was configured with it.
inline const std::string kDownloadUrl = cli::kDownloadUrl;

// Comparisons are exact, so the two spaces after "file." matter. The text has no line end of its
// own; the printing code adds it.
constexpr const char* kCantOpenFileText =
    "Cannot open file.  It either does not exist, or is not a valid Tesmera Encrypted Document";
// The expected text for code -15 when the document brings no CantDecodeFile string. The blank line
// is part of the message, so in the -internalguicall answer this value runs over several lines,
// and a parser can't take one line as one value.
constexpr const char* kCantDecodeFileText =
    "Unable to decode this document.  You may have entered your user authentication details "
    "incorrectly.\n\nPlease remember that all authentication details are case sensitive.";
// Joined at start-up because the address comes from the build's configuration, hence a std::string
// and not a constexpr pointer. kDownloadUrl has to stay defined above it, since that order
// guarantees it is initialised first. No full stop follows the address.
inline const std::string kIncorrectVersionText =
    "The chosen file requires a newer version of the Tesmera Reader in order to be opened.\n\n"
    "Please download the latest version from " +
    kDownloadUrl;
// The line break after "Reader" falls in the middle of a sentence and belongs to the text; the
// default answer below breaks at the same place. It needs kDownloadUrl initialised first, like the
// text above.
inline const std::string kNotSupportedText =
    "Cannot open this document because this version of the Tesmera Reader\ndoes not support the "
    "encryption format used on the selected document.\n\nPlease download the latest version "
    "from " +
    kDownloadUrl;
// Unlike the other texts here, this one ends with its own line end, so a comparison with printed
// output must not append another.
constexpr const char* kInvalidErrorValue =
    "An invalid error value was specified, expected a negative number matching a valid error "
    "code.\n";

// The whole "-internalguicall" answer for flags 0 and no document strings.
inline const std::string kDefaultGuiAnswer =
    "flags<=>0\n"
    "cantOpenFile<=>Cannot open file.  It either does not exist, or is not a valid Tesmera "
    "Encrypted Document\n"
    "cantCreateTempFile<=>Cannot write files to disk\n"
    "installed<=>Tesmera Reader Installed\n"
    "alreadyInstalled<=>Tesmera Reader has already been installed\n"
    "cantDecodeFile<=>Unable to decode this document.  You may have entered your user "
    "authentication details incorrectly.\n"
    "\n"
    "Please remember that all authentication details are case sensitive.\n"
    "fileCorrupt<=>Unable to decode this document.  The file appears to be corrupt.\n"
    "cantOpenViewer<=>\n"
    "incorrectVersion<=>The chosen file requires a newer version of the Tesmera Reader in order "
    "to be opened.\n"
    "\n"
    "Please download the latest version from " +
    kDownloadUrl +
    "\n"
    "notSupported<=>Cannot open this document because this version of the Tesmera Reader\n"
    "does not support the encryption format used on the selected document.\n"
    "\n"
    "Please download the latest version from " +
    kDownloadUrl +
    "\n"
    "expired<=>Cannot open this document because the content of this document has expired.\n"
    "okToDeleteTitle<=>Tesmera Reader\n"
    "okToDelete<=>Click Ok when you have finished viewing the document, so that temporary files "
    "may be deleted\n"
    "title<=>Open Encrypted Document\n"
    "errorTitle<=>Tesmera Reader\n"
    "stopTitle<=>Tesmera Reader\n"
    "infoTitle<=>Tesmera Reader\n"
    "userNameLabel<=>Username\n"
    "passwordLabel<=>Password\n"
    "prompt<=>\n"
    "openingTitle<=>Tesmera Reader\n"
    "openingText<=>Opening your document.\n"
    "\n"
    "Please wait...\n"
    "hyperlinkUrl<=>\n"
    "hyperlinkText<=>\n"
    "outOfMemory<=>Not enough memory available\n";

} // namespace reader_test
