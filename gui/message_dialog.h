// A message with an icon, a title, selectable text, an optional cause and link, and
// either OK alone, OK and Cancel, or Retry and Cancel. accept() means OK or Retry.
#pragma once

#include <QDialog>
#include <QString>

class QVBoxLayout;

namespace gui {

class MessageDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Buttons { ok, okCancel, retryCancel };
    enum class Kind { error, warning, question, information };

    MessageDialog(const QString& title, const QString& text, Buttons buttons,
                  QWidget* parent = nullptr, Kind kind = Kind::error);

    // Adds a link under the text; an empty `linkText` shows the address itself.
    void setLink(const QString& linkText, const QString& url);
    // Adds the failure's cause as the reader named it ("out/a.txt: Permission denied").
    void setCause(const QString& cause);

private:
    QVBoxLayout* text_ = nullptr; // the column beside the icon
};

} // namespace gui
