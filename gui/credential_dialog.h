// The dialog that asks for a document's user name and password, worded by the document.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLineEdit;

namespace gui {

class DocumentTexts;

class CredentialDialog final : public QDialog {
    Q_OBJECT
public:
    CredentialDialog(const DocumentTexts& texts, QWidget* parent = nullptr);

    bool hasUserNameField() const { return userName_ != nullptr; }
    QString userName() const;
    // Fills in the name given before (a retry), selected so that typing replaces it.
    void setUserName(const QString& name);
    // The password as UTF-8; the field is emptied, so the dialog keeps no copy.
    // The caller wipes the returned bytes after use.
    QByteArray takePassword();

private:
    QLineEdit* userName_ = nullptr;
    QLineEdit* password_ = nullptr;
};

} // namespace gui
