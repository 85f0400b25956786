#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRectF>

// The picture the selection overlay took of its screen, kept for the result overlay that
// follows it: without a compositing manager both paint the screen under their veil, and
// grabbing a whole screen again costs more than the rest of the overlay's first frame.
// The picture is handed on only when the capture of the selection showed the same pixels,
// that is when the screen did not change under the selection meanwhile.
class ScreenPictureCache
{
public:
    // frame: the screen's frame in global screen coordinates; a null picture forgets the
    // one kept.
    void remember(const QRectF &frame, const QPixmap &picture);
    // The capture of captureRect (capture coordinates) just taken: the picture stays only
    // when it shows the same there. primaryFrame: the primary screen's frame in global screen
    // coordinates.
    void compareWithCapture(const QRect &captureRect, const QImage &captured, const QRectF &primaryFrame);
    // The picture of frame when the last capture confirmed it, or null; either way the cache
    // is empty afterwards.
    QPixmap take(const QRectF &frame);
    void clear();

private:
    QRectF m_frame;
    QPixmap m_picture;
    bool m_confirmed = false;
};
