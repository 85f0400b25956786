/*
 * Paints the tray picture with QPainter at seven pixel sizes and bundles them into one QIcon, so
 * Qt can pick the closest size for each panel instead of scaling a single bitmap.
 */
#include "app/MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn in a 64-unit box, like the installed SVG.
QPixmap draw(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size/64 keeps every coordinate below in the 64-unit box: at 16 pixels the tile's
    // 4-unit margin becomes 1 pixel.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(0x0f, 0x2f, 0x75), 2));
    p.setBrush(QColor(0x25, 0x63, 0xeb));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);

    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPolygonF corners[] = {
        {{QPointF(14, 24), QPointF(14, 14), QPointF(24, 14)}},
        {{QPointF(40, 14), QPointF(50, 14), QPointF(50, 24)}},
        {{QPointF(50, 40), QPointF(50, 50), QPointF(40, 50)}},
        {{QPointF(24, 50), QPointF(14, 50), QPointF(14, 40)}},
    };
    // Each corner is drawn open, so the round caps and joins set on the pen above shape its ends.
    for (const QPolygonF &corner : corners)
        p.drawPolyline(corner);

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(21, 25, 22, 5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(21, 34, 15, 5), 2.5, 2.5);
    return pixmap;
}

} // namespace

namespace MenuBarIcon {

QIcon icon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(draw(size));
    return icon;
}

} // namespace MenuBarIcon
