// Pieces the front end's dialogs share. Document texts are shown as plain text only:
// a document must not be able to bring markup, links or mnemonics into a window.
#pragma once

#include <QString>

#include <string>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace gui {

// Width a wrapped text is laid out to, so long texts wrap instead of stretching.
inline constexpr int kTextWidth = 420;

// A wrapped plain-text label; hidden when the text is empty.
QLabel* plainTextLabel(const QString& text, QWidget* parent);
// Makes a label's text selectable with the mouse and the keyboard, and reachable
// with Tab (Qt would let only a click give it the focus), so that it can be copied.
void makeSelectable(QLabel* label);
// A field label bound to its field: "&" shown as itself, not as a mnemonic.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent);

QString fromUtf8(const std::string& text);

// The most of one document text a window shows; a longer one ends in "…".
inline constexpr qsizetype kMaxShownChars = 2000;
// A document's text as shown: at most kMaxShownChars characters, and every
// bidirectional embedding, override or isolate (U+202A..U+202E, U+2066..U+2069) shown as
// a visible mark such as "[U+202E]", so that it cannot reorder the text around it
// ("Invoice <U+202E>fdp.exe" must not read "Invoice exe.pdf").
QString documentText(const std::string& text);

// Makes `window` fit the screen whatever its texts: a wrapped label taller or wider
// than a text box scrolls inside one, a one-line label or button wider than a line is
// elided, and a long title is shortened. Called before the window is first shown.
void fitTextsToScreen(QWidget* window);

// The document's link as a flat button drawn as a link (one Tab reaches it, Enter or
// Space follows it); null unless `url` is an http or https address. An empty
// `linkText` shows the address itself.
QPushButton* webLinkButton(const QString& linkText, const QString& url, QWidget* parent);

// "<purpose> — <file name>": every window names the document it is about, so that
// two front ends on one screen can be told apart.
QString documentWindowTitle(const QString& purpose, const QString& documentPath);

// Sets the window's title and keeps its layout at least as wide as the title needs
// in a title bar (within the screen), so that the title is not cut short.
void setFittingTitle(QWidget* window, QBoxLayout* layout, const QString& title);

} // namespace gui
