/*
 * Each recognizer observation with a non-empty trimmed reading becomes one overlay segment, its
 * box flipped from a bottom-left to a top-left origin, and the segments are then sorted into
 * reading order.
 */
#include "platform/RecognizedLines.h"

#include <algorithm>
#include <cmath>

QList<OverlayTextSegment> linesInReadingOrder(const QList<TextObservation> &observations)
{
    QList<OverlayTextSegment> segments;
    for (const TextObservation &observation : observations) {
        if (!observation.topCandidate)
            continue;
        const QString text = observation.topCandidate->trimmed();
        if (text.isEmpty())
            continue;
        const QRectF box = observation.boundingBox;
        segments.append(OverlayTextSegment(
            text, QRectF(box.x(), 1.0 - (box.y() + box.height()), box.width(), box.height())));
    }
    std::stable_sort(segments.begin(), segments.end(),
                     [](const OverlayTextSegment &a, const OverlayTextSegment &b) {
                         // Tops 0.500 and 0.510 differ by only 0.010, so those two are ordered by
                         // x instead.
                         if (std::abs(a.rect.y() - b.rect.y()) > 0.012)
                             return a.rect.y() < b.rect.y();
                         return a.rect.x() < b.rect.x();
                     });
    return segments;
}
