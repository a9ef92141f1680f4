#include "gui/drawn_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace gui {
namespace {

constexpr int kSide = 64; // drawn at this size, scaled by QIcon where needed

QPixmap blank() {
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPen outline(qreal width) {
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPixmap drawnLock() {
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(outline(6));
    painter.drawArc(QRectF(18, 6, 28, 34), 0, 180 * 16); // the shackle
    painter.drawLine(QPointF(18, 23), QPointF(18, 30));
    painter.drawLine(QPointF(46, 23), QPointF(46, 30));
    painter.setBrush(QColor(0xd4, 0xa0, 0x17));
    painter.drawRoundedRect(QRectF(10, 30, 44, 30), 5, 5);
    painter.setBrush(painter.pen().color());
    painter.drawEllipse(QPointF(32, 43), 4, 4);
    return pixmap;
}

QPixmap drawnEye(bool open) {
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(outline(5));
    QPainterPath lids;
    lids.moveTo(6, 32);
    lids.quadTo(32, 4, 58, 32);
    lids.quadTo(32, 60, 6, 32);
    painter.drawPath(lids);
    painter.setBrush(painter.pen().color());
    painter.drawEllipse(QPointF(32, 32), 8, 8);
    if (!open) {
        painter.drawLine(QPointF(12, 54), QPointF(52, 10));
    }
    return pixmap;
}

} // namespace

QIcon lockIcon() {
    return QIcon::fromTheme(QStringLiteral("dialog-password"), QIcon(drawnLock()));
}

QIcon eyeIcon(bool open) {
    const QString name =
        open ? QStringLiteral("view-reveal-symbolic") : QStringLiteral("view-conceal-symbolic");
    return QIcon::fromTheme(name, QIcon(drawnEye(open)));
}

} // namespace gui
