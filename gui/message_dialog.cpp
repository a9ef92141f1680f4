#include "gui/message_dialog.h"

#include "gui/dialog_parts.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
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
    if (buttons == Buttons::destructiveOkCancel) {
        shown = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    } else if (buttons == Buttons::retryCancel) {
        shown = QDialogButtonBox::Retry | QDialogButtonBox::Cancel;
    }
    auto* box = new QDialogButtonBox(shown, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout_->addWidget(box);
    layout_->setSizeConstraint(QLayout::SetFixedSize);

    QDialogButtonBox::StandardButton preferredButton = QDialogButtonBox::Ok;
    if (buttons == Buttons::retryCancel) {
        preferredButton = QDialogButtonBox::Retry;
    } else if (buttons == Buttons::destructiveOkCancel) {
        preferredButton = QDialogButtonBox::Cancel;
        box->setEnabled(false); // until showEvent's delay has passed
        delayed_ = box;
    }
    QPushButton* preferred = box->button(preferredButton);
    preferred->setDefault(true);
    preferred->setFocus();
}

void MessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (delayed_ == nullptr || delayed_->isEnabled()) {
        return;
    }
    QDialogButtonBox* box = delayed_;
    QTimer::singleShot(kAnswerDelayMs, box, [box] {
        box->setEnabled(true);
        box->button(QDialogButtonBox::Cancel)->setFocus();
    });
}

void MessageDialog::setLink(const QString& linkText, const QString& url) {
    const QUrl address(url, QUrl::StrictMode);
    // The link comes from the document: only a web address, never a local file or command.
    const bool isWebAddress =
        address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http");
    if (!address.isValid() || !isWebAddress) {
        return;
    }
    QString shown = linkText.isEmpty() ? url : linkText;
    // A flat button drawn as a link: one Tab reaches it and Enter or Space follows it.
    auto* link = new QPushButton(shown.replace('&', QLatin1String("&&")), this);
    link->setObjectName("link");
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(address.toString());
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    link->setPalette(palette);
    link->setStyleSheet(QStringLiteral("text-align: left; padding: 0px;"));
    connect(link, &QPushButton::clicked, this, [address] { QDesktopServices::openUrl(address); });
    layout_->insertWidget(linkRow_, link, 0, Qt::AlignLeft);
}

} // namespace gui
