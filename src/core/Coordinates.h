#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

// Three coordinate spaces meet here:
//  - Qt's global geometry: origin at the top-left of the virtual desktop, y down;
//  - global screen coordinates, which the portable code uses everywhere: origin at the
//    bottom-left of the primary screen, y up, in points (Qt device-independent pixels);
//  - capture coordinates, which the capture helper takes: origin at the top-left of the
//    primary screen, y down.
namespace Coordinates {

// primaryQt is the primary screen's geometry in Qt coordinates.
QRectF fromQt(const QRectF &qtRect, const QRectF &primaryQt);
QRectF toQt(const QRectF &globalRect, const QRectF &primaryQt);
QPointF pointFromQt(const QPointF &qtPoint, const QRectF &primaryQt);
QPointF pointToQt(const QPointF &globalPoint, const QRectF &primaryQt);

// primaryFrame is the primary screen's frame in global screen coordinates.
QRectF globalToCapture(const QRectF &globalRect, const QRectF &primaryFrame);

// The smallest rectangle with whole-number edges that contains r.
QRectF integral(const QRectF &r);

// The mouse-in-rectangle test for an unflipped rectangle: a point on the left or top
// edge is inside, one on the right or bottom edge is outside.
bool mouseInRect(const QPointF &p, const QRectF &r);

// Intersection that also counts rectangles sharing an edge as not intersecting.
bool intersects(const QRectF &a, const QRectF &b);

} // namespace Coordinates

struct ScreenInfo {
    QRectF frame; // global screen coordinates
    QRectF visibleFrame; // without panels and docks, global screen coordinates
    QString name;
    // Device pixels per point: above 1 where the desktop is scaled (QT_SCALE_FACTOR, Xft.dpi).
    double devicePixelRatio = 1;
    bool operator==(const ScreenInfo &) const = default;
};
