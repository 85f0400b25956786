/*
 * Turns a drag on one of a pinned card's four corner handles into width and height scales, and
 * keeps the borderless window's frame in step with the card. `ScaleState` records the scales and
 * pointer position when a drag starts. It updates the scales on every move until `endResize`
 * clears them, and the next drag then starts afresh. `WindowSizeSync` pins the corner opposite the
 * active handle, so the card grows or shrinks toward the handle. With no drag, it keeps the
 * frame's left edge and its global maxY.
 */
#include "core/PinnedResize.h"

#include <algorithm>
#include <cmath>

namespace PinnedResize {

bool usesLeadingEdge(PinnedResizeHandle handle)
{
    return handle == PinnedResizeHandle::topLeft || handle == PinnedResizeHandle::bottomLeft;
}

bool usesTopEdge(PinnedResizeHandle handle)
{
    return handle == PinnedResizeHandle::topLeft || handle == PinnedResizeHandle::topRight;
}

QPointF position(PinnedResizeHandle handle, const QSizeF &cardSize)
{
    const double x = usesLeadingEdge(handle) ? handleInset : cardSize.width() - handleInset;
    const double y = usesTopEdge(handle) ? handleInset : cardSize.height() - handleInset;
    return QPointF(x, y);
}

QPointF fixedOppositePoint(PinnedResizeHandle handle, const QRectF &windowFrame)
{
    // Global coordinates grow upwards: a top handle leaves the bottom edge (minY) fixed.
    const double x = usesLeadingEdge(handle) ? windowFrame.right() : windowFrame.left();
    const double y = usesTopEdge(handle) ? windowFrame.top() : windowFrame.bottom();
    return QPointF(x, y);
}

QRectF resizedWindowFrame(PinnedResizeHandle handle, const QSizeF &targetSize, const QPointF &fixedPoint)
{
    const double x = usesLeadingEdge(handle) ? fixedPoint.x() - targetSize.width() : fixedPoint.x();
    const double y = usesTopEdge(handle) ? fixedPoint.y() : fixedPoint.y() - targetSize.height();
    return QRectF(QPointF(x, y), targetSize);
}

double clampedScale(double scale)
{
    return std::min(maximumScale, std::max(minimumScale, scale));
}

void ScaleState::beginResizeIfNeeded(PinnedResizeHandle handle)
{
    if (!activeResizeHandle)
        activeResizeHandle = handle;
}

void ScaleState::updateScale(PinnedResizeHandle handle, const QSizeF &baseCardSize,
                             const QPointF &mouseLocation)
{
    // On the first move of a drag these fall back to the current scales, which are then recorded.
    // Later moves measure from the drag's start, not from the previous move.
    const double startW = dragStartWidthScale.value_or(widthScale);
    const double startH = dragStartHeightScale.value_or(heightScale);
    if (!dragStartWidthScale) {
        dragStartWidthScale = widthScale;
        dragStartHeightScale = heightScale;
        resizeStartMouseLocation = mouseLocation;
    }
    if (!resizeStartMouseLocation)
        return;
    const QPointF start = *resizeStartMouseLocation;
    const QPointF cur = mouseLocation;

    // dx and dy are the pointer's movement away from the card, so moving outward always gives
    // positive values, for any corner. Global y grows upwards, so a top handle grows when y
    // increases.
    const double dx = usesLeadingEdge(handle) ? start.x() - cur.x() : cur.x() - start.x();
    const double dy = usesTopEdge(handle) ? cur.y() - start.y() : start.y() - cur.y();
    // Floored at 1 so that a zero-sized card never divides by zero.
    const double bw = std::max(baseCardSize.width(), 1.0);
    const double bh = std::max(baseCardSize.height(), 1.0);

    // The axis is chosen once per drag, when the pointer first moves `axisLockDistance` away from
    // its start. Before that, the move counts as proportional. A clearly horizontal or vertical
    // move locks a single axis.
    if (!resizeAxis && std::max(std::abs(dx), std::abs(dy)) >= axisLockDistance) {
        if (std::abs(dx) > axisLockRatio * std::abs(dy))
            resizeAxis = PinnedResizeAxis::width;
        else if (std::abs(dy) > axisLockRatio * std::abs(dx))
            resizeAxis = PinnedResizeAxis::height;
        else
            resizeAxis = PinnedResizeAxis::proportional;
    }

    switch (resizeAxis.value_or(PinnedResizeAxis::proportional)) {
    case PinnedResizeAxis::width:
        // A move of the card's full base width adds 1 to the scale. For example, with bw = 200 and
        // dx = 50, a start scale of 1 becomes 1.25 before clamping.
        widthScale = clampedScale(startW + dx / bw);
        break;
    case PinnedResizeAxis::height:
        heightScale = clampedScale(startH + dy / bh);
        break;
    case PinnedResizeAxis::proportional: {
        // The pointer's movement projected on the card's diagonal at the drag's start.
        const double a = bw * startW;
        const double b = bh * startH;
        // For example, with bw = 200, bh = 100 and both start scales at 1, a = 200 and b = 100.
        // Then dx = 20, dy = 10 give t = 5000 / 50000 = 0.1, and both scales become 1.1.
        const double t = (dx * a + dy * b) / (a * a + b * b);
        widthScale = clampedScale(startW * (1 + t));
        heightScale = clampedScale(startH * (1 + t));
        break;
    }
    }
}

void ScaleState::endResize()
{
    dragStartWidthScale.reset();
    dragStartHeightScale.reset();
    resizeStartMouseLocation.reset();
    resizeAxis.reset();
    activeResizeHandle.reset();
}

std::optional<QRectF> WindowSizeSync::update(const QRectF &windowFrame, const QSizeF &cardSize,
                                             std::optional<PinnedResizeHandle> cardActiveHandle)
{
    // Borderless: the window's frame for a content rectangle is that rectangle.
    const QSizeF target = cardSize;
    // With no drag, the recorded handle and fixed point are dropped. The frame is corrected only
    // when a side differs by more than half a point, and the corrected frame keeps its left edge
    // and its global maxY.
    if (!cardActiveHandle) {
        activeHandle.reset();
        fixedOppositePoint.reset();
        if (std::abs(windowFrame.width() - target.width()) > 0.5
            || std::abs(windowFrame.height() - target.height()) > 0.5) {
            return QRectF(windowFrame.left(), windowFrame.bottom() - target.height(), target.width(),
                          target.height());
        }
        return std::nullopt;
    }
    // The fixed point is taken from the frame only when the handle changes, which includes the
    // start of a drag. It then stays put for the rest of the drag, so later frames cannot drift
    // it.
    if (activeHandle != cardActiveHandle) {
        activeHandle = cardActiveHandle;
        fixedOppositePoint = PinnedResize::fixedOppositePoint(*cardActiveHandle, windowFrame);
    }
    const QRectF next = resizedWindowFrame(*cardActiveHandle, target, *fixedOppositePoint);
    // Returns nothing when the frame already matches, so the caller need not move the window.
    if (next != windowFrame)
        return next;
    return std::nullopt;
}

} // namespace PinnedResize
