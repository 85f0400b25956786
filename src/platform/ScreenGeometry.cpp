#include "platform/ScreenGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace Coordinates {

QRectF fromQt(const QRectF &r, const QRectF &p)
{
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
    return QRectF(r.x(), (primaryFrame.y() + primaryFrame.height()) - (r.y() + r.height()), r.width(), r.height());
}

QRectF integral(const QRectF &r)
{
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
    return p.x() >= minX && p.x() < maxX && p.y() > minY && p.y() <= maxY;
}

bool intersects(const QRectF &a, const QRectF &b)
{
    return a.intersects(b);
}

} // namespace Coordinates

std::optional<ScreenInfo> ScreenProvider::mainScreen() const
{
    const auto all = screens();
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

QRectF QtScreenProvider::primaryQtGeometry()
{
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary->geometry();
    return QRectF();
}

QList<ScreenInfo> QtScreenProvider::screens() const
{
    QList<ScreenInfo> result;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return result;
    const QRectF p = primary->geometry();
    auto info = [&p](QScreen *s) {
        return ScreenInfo{Coordinates::fromQt(s->geometry(), p), Coordinates::fromQt(s->availableGeometry(), p), s->name(),
                          s->devicePixelRatio()};
    };
    result.append(info(primary));
    for (QScreen *s : QGuiApplication::screens()) {
        if (s != primary)
            result.append(info(s));
    }
    return result;
}

QPointF QtScreenProvider::mouseLocation() const
{
    return Coordinates::pointFromQt(QCursor::pos(), primaryQtGeometry());
}
