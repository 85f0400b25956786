/*
 * Reports Qt's screens and pointer in global screen coordinates, with the primary screen's Qt
 * geometry as the reference for every conversion.
 */
#include "platform/ScreenGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

std::optional<ScreenInfo> ScreenProvider::mainScreen() const
{
    const auto all = screens();
    // When there are no screens there is no main screen; otherwise it is the first, which
    // QtScreenProvider makes the primary.
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

QRectF QtScreenProvider::primaryQtGeometry()
{
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary->geometry();
    // Without a primary screen the reference is an empty rectangle.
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
        return ScreenInfo{Coordinates::fromQt(s->geometry(), p),
                          Coordinates::fromQt(s->availableGeometry(), p), s->name(), s->devicePixelRatio()};
    };
    result.append(info(primary));
    for (QScreen *s : QGuiApplication::screens()) {
        // The primary screen was already appended first, so it is skipped here to keep it from
        // appearing twice.
        if (s != primary)
            result.append(info(s));
    }
    return result;
}

QPointF QtScreenProvider::mouseLocation() const
{
    return Coordinates::pointFromQt(QCursor::pos(), primaryQtGeometry());
}
