// A message with a title, an optional link, and either OK alone, OK and Cancel where OK
// destroys something, or Retry and Cancel. accept() means OK or Retry.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QVBoxLayout;

namespace gui {

class MessageDialog final : public QDialog {
    Q_OBJECT
public:
    // destructiveOkCancel: Cancel is the default button and has the focus, and no button
    // answers until kAnswerDelayMs after the window is shown, so that a key pressed
    // before it appeared (Enter meant for another window) cannot destroy anything.
    enum class Buttons { ok, destructiveOkCancel, retryCancel };
    static constexpr int kAnswerDelayMs = 1000;

    MessageDialog(const QString& title, const QString& text, Buttons buttons,
                  QWidget* parent = nullptr);

    // Adds a link under the text; an empty `linkText` shows the address itself.
    void setLink(const QString& linkText, const QString& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* layout_ = nullptr;
    QDialogButtonBox* delayed_ = nullptr; // the buttons held back for a moment
    int linkRow_ = 1;
};

} // namespace gui
