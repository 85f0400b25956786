#include "platform/ScreenPictureCache.h"

#include "platform/ScreenGeometry.h"

#include <cstring>
#include <utility>

namespace ScreenPictureCache {

namespace {

struct Entry {
    QRectF frame;
    QPixmap picture;
    bool confirmed = false;
};

Entry &entry()
{
    static Entry stored;
    return stored;
}

bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            if ((l[x] & 0xffffff) != (r[x] & 0xffffff))
                return false;
        }
    }
    return true;
}

} // namespace

void remember(const QRectF &frame, const QPixmap &picture)
{
    entry() = {frame, picture, false};
}

void compareWithCapture(const QRect &captureRect, const QImage &captured, const QRectF &primaryFrame)
{
    Entry &stored = entry();
    if (stored.picture.isNull())
        return;
    const QRectF screenInCapture = Coordinates::globalToCapture(stored.frame, primaryFrame);
    const double ratio = stored.picture.devicePixelRatio();
    const QRectF local = QRectF(captureRect).translated(-screenInCapture.topLeft());
    const QRect region(QRectF(local.topLeft() * ratio, local.size() * ratio).toAlignedRect());
    // Only a capture wholly on this screen, at the picture's own scale, can confirm it.
    stored.confirmed = QRect(QPoint(0, 0), stored.picture.size()).contains(region) && region.size() == captured.size()
        && samePixels(stored.picture.copy(region).toImage(), captured);
    if (!stored.confirmed)
        clear();
}

QPixmap take(const QRectF &frame)
{
    Entry stored = std::exchange(entry(), Entry{});
    return stored.confirmed && stored.frame == frame ? stored.picture : QPixmap();
}

void clear()
{
    entry() = Entry{};
}

} // namespace ScreenPictureCache
