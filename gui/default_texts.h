// The reader's default texts in the user's language. A document that did not
// reword a text sends the reader's default, which the front end knows too: shown,
// it is the front end's own word and is translated. A text the document worded
// itself is shown exactly as given.
#pragma once

#include <QString>

#include <string>

namespace gui {

class DocumentTexts;

// The default text for a key ("cantOpenFile"), translated; empty for an unknown key.
QString defaultText(const char* key);

// The document's text for a key: translated when it is the default, else as given.
QString shownText(const DocumentTexts& texts, const char* key);

// A text the reader printed (a -geterrorstring answer): the translated default
// when it is one of the default texts, else as given.
QString shownReaderText(const std::string& text);

} // namespace gui
