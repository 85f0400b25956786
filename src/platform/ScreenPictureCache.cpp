/*
 * Holds one screen picture with its frame and a confirmed flag: remember stores it unconfirmed,
 * compareWithCapture confirms it against a fresh capture or drops it, and take hands it out only
 * when confirmed for the same frame.
 */
#include "platform/ScreenPictureCache.h"

#include "core/Coordinates.h"

#include <utility>

namespace {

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
            // Both images were converted to RGB32, so alpha is masked off and only colour decides.
            if ((l[x] & 0xffffff) != (r[x] & 0xffffff))
                return false;
        }
    }
    return true;
}

} // namespace

void ScreenPictureCache::remember(const QRectF &frame, const QPixmap &picture)
{
    m_frame = frame;
    m_picture = picture;
    m_confirmed = false;
}

void ScreenPictureCache::compareWithCapture(const QRect &captureRect, const QImage &captured,
                                            const QRectF &primaryFrame)
{
    if (m_picture.isNull())
        return;
    const QRectF screenInCapture = Coordinates::globalToCapture(m_frame, primaryFrame);
    const double ratio = m_picture.devicePixelRatio();
    const QRectF local = QRectF(captureRect).translated(-screenInCapture.topLeft());
    // With the screen at (1920,0) in capture coordinates, captureRect (2020,100,200,50) and ratio
    // 2, local is (100,100,200,50) and region becomes (200,200,400,100).
    const QRect region(QRectF(local.topLeft() * ratio, local.size() * ratio).toAlignedRect());
    // Only a capture wholly on this screen, at the picture's own scale, can confirm it.
    m_confirmed = QRect(QPoint(0, 0), m_picture.size()).contains(region) && region.size() == captured.size()
        && samePixels(m_picture.copy(region).toImage(), captured);
    if (!m_confirmed)
        clear();
}

QPixmap ScreenPictureCache::take(const QRectF &frame)
{
    const bool handedOn = m_confirmed && m_frame == frame;
    // handedOn is computed first because clear() resets both the frame and the confirmation.
    QPixmap picture = std::exchange(m_picture, QPixmap());
    clear();
    return handedOn ? picture : QPixmap();
}

void ScreenPictureCache::clear()
{
    remember(QRectF(), QPixmap());
}
