// Pieces the front end's dialogs share. Document texts are shown as plain text only:
// a document must not be able to bring markup, links or mnemonics into a window.
#pragma once

#include <QString>

#include <string>

class QLabel;
class QWidget;

namespace gui {

// Width a wrapped text is laid out to, so long texts wrap instead of stretching.
inline constexpr int kTextWidth = 420;

// A wrapped plain-text label; hidden when the text is empty.
QLabel* plainTextLabel(const QString& text, QWidget* parent);
// A field label bound to its field: "&" shown as itself, not as a mnemonic.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent);

QString fromUtf8(const std::string& text);

} // namespace gui
