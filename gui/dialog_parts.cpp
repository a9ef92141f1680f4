#include "gui/dialog_parts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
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

void makeSelectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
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

namespace {

// The largest a text may take in a window before it scrolls or is elided: a window of
// them all still fits an 800 x 600 screen.
constexpr int kTextBoxWidth = 560;
constexpr int kTextBoxHeight = 240;
constexpr int kLineWidth = 360;
constexpr qsizetype kMaxTitleChars = 120;
constexpr int kLinkTextWidth = 240;
constexpr int kLinkAddressWidth = 300;
const QString kEllipsis = QStringLiteral("\u2026");

bool isBidiControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QLayout* layoutHolding(QWidget* window, QWidget* widget) {
    for (QLayout* layout : window->findChildren<QLayout*>()) {
        if (layout->indexOf(widget) >= 0) {
            return layout;
        }
    }
    return nullptr;
}

void scrollInTextBox(QWidget* window, QLabel* label, const QRect& needed) {
    QLayout* layout = layoutHolding(window, label);
    if (layout == nullptr) {
        return;
    }
    auto* box = new QScrollArea(window);
    box->setObjectName(QStringLiteral("textBox"));
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    box->setFocusPolicy(Qt::StrongFocus); // arrows and Page keys scroll it
    box->setAccessibleName(label->text().left(kLineWidth));
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    box->setFixedSize(std::min(needed.width(), kTextBoxWidth) + bar + 2,
                      std::min(needed.height(), kTextBoxHeight) + bar + 2);
    delete layout->replaceWidget(label, box);
    label->setMinimumWidth(std::min(needed.width(), kTextBoxWidth * 8));
    box->setWidget(label);
}

} // namespace

QString documentText(const std::string& text) {
    QString shown = fromUtf8(text);
    if (shown.size() > kMaxShownChars) {
        shown.truncate(kMaxShownChars);
        if (shown.back().isHighSurrogate()) {
            shown.chop(1);
        }
        shown += kEllipsis;
    }
    QString visible;
    visible.reserve(shown.size());
    for (const QChar c : shown) {
        if (isBidiControl(c.unicode())) {
            visible += QStringLiteral("[U+%1]").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
            continue;
        }
        visible += c;
    }
    return visible;
}

void fitTextsToScreen(QWidget* window) {
    if (window->windowTitle().size() > kMaxTitleChars) {
        window->setWindowTitle(window->windowTitle().left(kMaxTitleChars - 1) + kEllipsis);
    }
    // A title too long for any title bar is elided by it; the window stays narrow.
    if (auto* titleWidth = window->findChild<QWidget*>(QStringLiteral("titleWidth"))) {
        titleWidth->setMinimumWidth(std::min(titleWidth->minimumWidth(), kTextBoxWidth));
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        const QFontMetrics metrics(label->font());
        if (!label->wordWrap()) {
            if (label->pixmap().isNull() && metrics.horizontalAdvance(label->text()) > kLineWidth) {
                QString line = label->text();
                line.replace('\n', ' ');
                label->setText(metrics.elidedText(line, Qt::ElideRight, kLineWidth));
            }
            continue;
        }
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, kTextWidth, 1 << 20), Qt::TextWordWrap, label->text());
        if (needed.width() > kTextBoxWidth || needed.height() > kTextBoxHeight) {
            scrollInTextBox(window, label, needed);
        }
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->objectName() == QLatin1String("link")) {
            continue; // webLinkButton elides its parts itself
        }
        const QFontMetrics metrics(button->font());
        if (metrics.horizontalAdvance(button->text()) > kLineWidth) {
            QString line = button->text();
            line.replace('\n', ' ');
            button->setText(metrics.elidedText(line, Qt::ElideRight, kLineWidth));
        }
    }
    window->adjustSize();
}

QPushButton* webLinkButton(const QString& linkText, const QString& url, QWidget* parent) {
    const QUrl address(url, QUrl::StrictMode);
    // The link comes from the document: only a web address with a host, never a local
    // file or command, and without user information ("https://user:pass@host/"), which
    // can make an address read as another ("https://bank.example@elsewhere/").
    const bool isWebAddress =
        address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http");
    if (!address.isValid() || !isWebAddress || address.host().isEmpty() ||
        !address.userInfo().isEmpty()) {
        return nullptr;
    }
    // The address the button opens is always on it, as encoded (an international host
    // as xn--): a keyboard user never sees a tooltip, and a text may name another site.
    // Both parts are elided on their own, so that a long text never hides the host.
    const QString encoded = address.toString(QUrl::FullyEncoded);
    const QFontMetrics metrics(parent != nullptr ? parent->font() : QApplication::font());
    const QString addressPart = metrics.elidedText(encoded, Qt::ElideRight, kLinkAddressWidth);
    QString shown = addressPart;
    if (!linkText.isEmpty() && linkText != encoded) {
        QString textLine = linkText;
        textLine.replace('\n', ' ');
        shown = QApplication::translate("Link", "%1 (%2)")
                    .arg(metrics.elidedText(textLine, Qt::ElideRight, kLinkTextWidth), addressPart);
    }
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
