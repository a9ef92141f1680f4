#include "gui/message_dialog.h"

#include "gui/dialog_parts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace gui {

MessageDialog::MessageDialog(const QString& title, const QString& text, Buttons buttons,
                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    layout_ = new QVBoxLayout(this);
    layout_->addWidget(plainTextLabel(text, this));

    QDialogButtonBox::StandardButtons shown = QDialogButtonBox::Ok;
    if (buttons == Buttons::okCancel) {
        shown = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    } else if (buttons == Buttons::retryCancel) {
        shown = QDialogButtonBox::Retry | QDialogButtonBox::Cancel;
    }
    auto* box = new QDialogButtonBox(shown, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout_->addWidget(box);
    layout_->setSizeConstraint(QLayout::SetFixedSize);

    QPushButton* preferred = box->button(buttons == Buttons::retryCancel ? QDialogButtonBox::Retry
                                                                         : QDialogButtonBox::Ok);
    preferred->setDefault(true);
    preferred->setFocus();
}

void MessageDialog::setLink(const QString& linkText, const QString& url) {
    const QUrl address(url, QUrl::StrictMode);
    // The link comes from the document: only a web address, never a local file or command.
    const bool isWebAddress =
        address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http");
    if (!address.isValid() || !isWebAddress) {
        return;
    }
    const QString shown = linkText.isEmpty() ? url : linkText;
    // The only rich text in any window, built here from escaped pieces.
    auto* link = new QLabel(this);
    link->setTextFormat(Qt::RichText);
    link->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(address.toString(QUrl::FullyEncoded).toHtmlEscaped(), shown.toHtmlEscaped()));
    link->setTextInteractionFlags(Qt::LinksAccessibleByKeyboard | Qt::LinksAccessibleByMouse);
    link->setOpenExternalLinks(true);
    link->setWordWrap(true);
    link->setObjectName("link");
    layout_->insertWidget(linkRow_, link);
}

} // namespace gui
