/*
 * Converts between spaces by mirroring y about the primary screen's bottom edge and shifting x by
 * its left edge; the capture conversion keeps x and only flips y.
 */
#include "core/Coordinates.h"

#include <cmath>

namespace Coordinates {

QRectF fromQt(const QRectF &r, const QRectF &p)
{
    // With primary (0, 0, 1920, 1080), a Qt rectangle at y 100 with height 50 lands at global y
    // 1080 - 150 = 930.
    return QRectF(r.x() - p.x(), (p.y() + p.height()) - (r.y() + r.height()), r.width(), r.height());
}

QRectF toQt(const QRectF &r, const QRectF &p)
{
    return QRectF(r.x() + p.x(), (p.y() + p.height()) - (r.y() + r.height()), r.width(), r.height());
}

QPointF pointFromQt(const QPointF &q, const QRectF &p)
{
    return QPointF(q.x() - p.x(), (p.y() + p.height()) - q.y());
}

QPointF pointToQt(const QPointF &g, const QRectF &p)
{
    return QPointF(g.x() + p.x(), (p.y() + p.height()) - g.y());
}

QRectF globalToCapture(const QRectF &r, const QRectF &primaryFrame)
{
    return QRectF(r.x(), (primaryFrame.y() + primaryFrame.height()) - (r.y() + r.height()), r.width(),
                  r.height());
}

QRectF integral(const QRectF &r)
{
    // An empty input gives a null rectangle rather than one at its position.
    if (r.isEmpty())
        return QRectF();
    const double left = std::floor(r.left());
    const double top = std::floor(r.top());
    const double right = std::ceil(r.left() + r.width());
    const double bottom = std::ceil(r.top() + r.height());
    return QRectF(left, top, right - left, bottom - top);
}

bool mouseInRect(const QPointF &p, const QRectF &r)
{
    const double minX = r.x(), maxX = r.x() + r.width();
    const double minY = r.y(), maxY = r.y() + r.height();
    // In y-up space the top edge is maxY, so it is included while minY is excluded.
    return p.x() >= minX && p.x() < maxX && p.y() > minY && p.y() <= maxY;
}

bool intersects(const QRectF &a, const QRectF &b)
{
    return a.intersects(b);
}

} // namespace Coordinates
