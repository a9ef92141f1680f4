// A message with a title, an optional link, and either OK alone, OK and Cancel, or
// Retry and Cancel. accept() means OK or Retry.
#pragma once

#include <QDialog>
#include <QString>

class QVBoxLayout;

namespace gui {

class MessageDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Buttons { ok, okCancel, retryCancel };

    MessageDialog(const QString& title, const QString& text, Buttons buttons,
                  QWidget* parent = nullptr);

    // Adds a link under the text; an empty `linkText` shows the address itself.
    void setLink(const QString& linkText, const QString& url);

private:
    QVBoxLayout* layout_ = nullptr;
    int linkRow_ = 1;
};

} // namespace gui
