// The dialog that asks for a document's user name and password, worded by the
// document: a lock icon, the prompt (selectable, and the dialog's accessible
// description), fields with mnemonics, a show-password toggle (Ctrl+H) and a Caps
// Lock warning in the password field; after wrong credentials it comes back with the
// document's message and link inside it.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace gui {

class DocumentTexts;

class CredentialDialog final : public QDialog {
    Q_OBJECT
public:
    CredentialDialog(const DocumentTexts& texts, const QString& documentPath,
                     QWidget* parent = nullptr);

    bool hasUserNameField() const { return userName_ != nullptr; }
    QString userName() const;
    // Fills in the name given before, selected so that typing replaces it.
    void setUserName(const QString& name);
    // After wrong credentials: the message (and the document's link) above the
    // fields, the name kept as it was typed, the focus in the empty password field.
    void showFailure(const QString& message, const QString& linkText, const QString& url,
                     const QString& userName);
    // The password as UTF-8; the field is emptied, so the dialog keeps no copy.
    // The caller wipes the returned bytes after use.
    QByteArray takePassword();

    bool passwordShown() const;
    bool capsLockWarningShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPassword(bool shown);

    QVBoxLayout* layout_ = nullptr;
    QVBoxLayout* column_ = nullptr; // beside the lock: the prompt and any failure
    QLabel* failure_ = nullptr;
    QLineEdit* userName_ = nullptr;
    QLineEdit* password_ = nullptr;
    QAction* reveal_ = nullptr;
    QLabel* capsLock_ = nullptr;
};

} // namespace gui
