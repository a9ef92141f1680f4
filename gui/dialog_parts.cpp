#include "gui/dialog_parts.h"

#include <QLabel>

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

} // namespace gui
