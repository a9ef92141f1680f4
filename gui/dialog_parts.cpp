#include "gui/dialog_parts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace gui {

QLabel* plainTextLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    label->setMinimumWidth(kTextWidth);
    label->setVisible(!text.isEmpty());
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QString shown = text;
    label->setText(shown.replace('&', QLatin1String("&&")));
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* webLinkButton(const QString& linkText, const QString& url, QWidget* parent) {
    const QUrl address(url, QUrl::StrictMode);
    // The link comes from the document: only a web address, never a local file or command.
    const bool isWebAddress =
        address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http");
    if (!address.isValid() || !isWebAddress) {
        return nullptr;
    }
    QString shown = linkText.isEmpty() ? url : linkText;
    auto* link = new QPushButton(shown.replace('&', QLatin1String("&&")), parent);
    link->setObjectName("link");
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(address.toString());
    link->setAccessibleName(linkText.isEmpty() ? url : linkText);
    link->setAccessibleDescription(
        QApplication::translate("Link", "Opens %1 in the web browser").arg(address.toString()));
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    link->setPalette(palette);
    link->setStyleSheet(QStringLiteral("text-align: left; padding: 0px;"));
    QObject::connect(link, &QPushButton::clicked, link,
                     [address] { QDesktopServices::openUrl(address); });
    return link;
}

QString documentWindowTitle(const QString& purpose, const QString& documentPath) {
    const QString name = QFileInfo(documentPath).fileName();
    if (purpose.isEmpty()) {
        return name;
    }
    return QApplication::translate("WindowTitle", "%1 — %2").arg(purpose, name);
}

void setFittingTitle(QWidget* window, QBoxLayout* layout, const QString& title) {
    window->setWindowTitle(title);
    // A title bar's font is usually a little larger and bolder than the window's, and
    // its buttons take some room: both allowed for.
    QFont font = window->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    constexpr int kTitleBarButtons = 140;
    int wanted = QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtons;
    if (const QScreen* screen = window->screen(); screen != nullptr) {
        wanted = std::min(wanted, screen->availableGeometry().width() * 9 / 10);
    }
    const QMargins margins = layout->contentsMargins();
    const int content = wanted - margins.left() - margins.right();
    // Only ever wider: a second title (a new percentage) must not make it jump.
    auto* spacer = window->findChild<QWidget*>(QStringLiteral("titleWidth"));
    if (spacer == nullptr) {
        spacer = new QWidget(window);
        spacer->setObjectName(QStringLiteral("titleWidth"));
        spacer->setFixedHeight(0);
        layout->addWidget(spacer);
    }
    spacer->setMinimumWidth(std::max(spacer->minimumWidth(), content));
}

} // namespace gui
