#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

// A corner handle of a pinned card in resize mode.
enum class PinnedResizeHandle { topLeft, topRight, bottomLeft, bottomRight };
// How one drag scales the card; chosen from the drag's first clear movement.
enum class PinnedResizeAxis { proportional, width, height };

namespace PinnedResize {

inline constexpr std::array allHandles{PinnedResizeHandle::topLeft, PinnedResizeHandle::topRight,
                                       PinnedResizeHandle::bottomLeft, PinnedResizeHandle::bottomRight};

inline constexpr double minimumScale = 0.65;
inline constexpr double maximumScale = 1.8;
// The pointer must move this far on one axis before the drag picks an axis.
inline constexpr double axisLockDistance = 6;
// One axis wins only when it moved strictly more than this times the other.
inline constexpr double axisLockRatio = 1.6;
// Drawn circle, its hit area, and how far the centre sits inside the corner.
inline constexpr double handleDiameter = 14;
inline constexpr double handleHitDiameter = 28;
inline constexpr double handleInset = 3;

bool usesLeadingEdge(PinnedResizeHandle handle);
bool usesTopEdge(PinnedResizeHandle handle);
// The handle's centre for a card of `cardSize`, view coordinates (origin top left, y down).
QPointF position(PinnedResizeHandle handle, const QSizeF &cardSize);
// The corner of `windowFrame` diagonally opposite the handle, global coordinates (y up).
QPointF fixedOppositePoint(PinnedResizeHandle handle, const QRectF &windowFrame);
// The frame of `targetSize` whose corner opposite the handle lies at `fixedPoint`.
QRectF resizedWindowFrame(PinnedResizeHandle handle, const QSizeF &targetSize, const QPointF &fixedPoint);
double clampedScale(double scale);

// The card's scales and the state of one resize drag. Every change of a drag computes the
// scales from the values at the drag's start and the pointer's whole movement since then,
// so moving back to the starting point gives back the starting scales.
struct ScaleState {
    double widthScale = 1;
    double heightScale = 1;
    std::optional<double> dragStartWidthScale;
    std::optional<double> dragStartHeightScale;
    std::optional<QPointF> resizeStartMouseLocation;
    std::optional<PinnedResizeAxis> resizeAxis;
    std::optional<PinnedResizeHandle> activeResizeHandle;

    void beginResizeIfNeeded(PinnedResizeHandle handle);
    // mouse: the pointer now (global coordinates, y up).
    void updateScale(PinnedResizeHandle handle, const QSizeF &baseCardSize, const QPointF &mouse);
    void endResize();
};

// Keeps a card's window in step with the card's size. During a drag the corner opposite the
// dragged handle stays where it was when the drag began; outside a drag the window takes the
// card's size when it differs by more than half a point, keeping its top-left corner as an
// X11 resize does.
struct WindowSizeSync {
    std::optional<PinnedResizeHandle> activeHandle;
    std::optional<QPointF> fixedOppositePoint;

    // The frame the window should take (global coordinates), or nothing to leave it as it is.
    std::optional<QRectF> update(const QRectF &windowFrame, const QSizeF &cardSize,
                                 std::optional<PinnedResizeHandle> cardActiveHandle);
};

} // namespace PinnedResize
