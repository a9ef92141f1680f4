// The window shown while the reader decodes: openingTitle, openingText, a busy
// indicator and Cancel (Escape) which asks for the decode to end.
#pragma once

#include <QDialog>

namespace gui {

class DocumentTexts;

class BusyDialog final : public QDialog {
    Q_OBJECT
public:
    BusyDialog(const DocumentTexts& texts, QWidget* parent = nullptr);
};

} // namespace gui
