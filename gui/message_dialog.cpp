#include "gui/message_dialog.h"

#include "gui/dialog_parts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace gui {
namespace {

QStyle::StandardPixmap pixmapFor(MessageDialog::Kind kind) {
    switch (kind) {
    case MessageDialog::Kind::error:
        return QStyle::SP_MessageBoxCritical;
    case MessageDialog::Kind::warning:
        return QStyle::SP_MessageBoxWarning;
    case MessageDialog::Kind::question:
        return QStyle::SP_MessageBoxQuestion;
    case MessageDialog::Kind::information:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

MessageDialog::MessageDialog(const QString& title, const QString& text, Buttons buttons,
                             QWidget* parent, Kind kind)
    : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(pixmapFor(kind), nullptr, this).pixmap(side, side));
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = new QVBoxLayout;
    QLabel* message = plainTextLabel(text, this);
    message->setObjectName(QStringLiteral("message"));
    makeSelectable(message);
    text_->addWidget(message);
    row->addLayout(text_, 1);
    layout->addLayout(row);
    setAccessibleDescription(text);

    QDialogButtonBox::StandardButtons shown = QDialogButtonBox::Ok;
    if (buttons == Buttons::okCancel) {
        shown = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    } else if (buttons == Buttons::retryCancel) {
        shown = QDialogButtonBox::Retry | QDialogButtonBox::Cancel;
    }
    auto* box = new QDialogButtonBox(shown, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setFittingTitle(this, layout, title);

    QPushButton* preferred = box->button(buttons == Buttons::retryCancel ? QDialogButtonBox::Retry
                                                                         : QDialogButtonBox::Ok);
    preferred->setDefault(true);
    preferred->setFocus();
}

void MessageDialog::setLink(const QString& linkText, const QString& url) {
    QPushButton* link = webLinkButton(linkText, url, this);
    if (link != nullptr) {
        text_->insertWidget(1, link, 0, Qt::AlignLeft);
    }
}

void MessageDialog::setCause(const QString& cause) {
    if (cause.isEmpty()) {
        return;
    }
    QLabel* label = plainTextLabel(tr("Cause: %1").arg(cause), this);
    label->setObjectName(QStringLiteral("cause"));
    makeSelectable(label);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    text_->addWidget(label);
}

} // namespace gui
