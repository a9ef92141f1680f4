#include "gui/credential_dialog.h"

#include "gui/default_texts.h"
#include "gui/dialog_parts.h"
#include "gui/document_texts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace gui {
namespace {

// The reader uses at most 127 bytes of a credential line.
constexpr int kMaxCredentialLength = 127;

QLineEdit* credentialField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setMaxLength(kMaxCredentialLength);
    return field;
}

} // namespace

CredentialDialog::CredentialDialog(const DocumentTexts& texts, QWidget* parent) : QDialog(parent) {
    setWindowTitle(shownText(texts, "title"));
    auto* layout = new QVBoxLayout(this);
    const QString prompt = shownText(texts, "prompt");
    layout->addWidget(plainTextLabel(prompt, this));
    if (!prompt.isEmpty()) {
        layout->addSpacing(layout->spacing()); // the prompt stands apart from the fields
    }

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    if (texts.asksUserName()) {
        userName_ = credentialField(this);
        userName_->setObjectName("userName");
        form->addRow(fieldLabel(shownText(texts, "userNameLabel"), userName_, this), userName_);
    }
    password_ = credentialField(this);
    password_->setObjectName("password");
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(fieldLabel(shownText(texts, "passwordLabel"), password_, this), password_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QWidget* first = userName_ != nullptr ? userName_ : password_;
    setFocusProxy(first);
    first->setFocus();
}

QString CredentialDialog::userName() const {
    return userName_ != nullptr ? userName_->text() : QString();
}

void CredentialDialog::setUserName(const QString& name) {
    if (userName_ != nullptr) {
        userName_->setText(name);
        userName_->selectAll();
    }
}

QByteArray CredentialDialog::takePassword() {
    QByteArray bytes = password_->text().toUtf8();
    password_->clear();
    return bytes;
}

} // namespace gui
