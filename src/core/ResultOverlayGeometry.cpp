/*
 * Computes where the result card and its controls go. It finds the visible area around a
 * selection, the compact card's default frame, and the card's frame in the positioned or compact
 * layout, expanded or not. It then places the engine badge and the action toolbar in view
 * coordinates. Global rectangles pass through `toView`, which flips y, before they are positioned
 * on the overlay.
 */
#include "core/ResultOverlayGeometry.h"

#include "core/TextUnits.h"

#include <algorithm>
#include <cmath>

namespace ResultOverlayGeometry {

int estimatedLineCount(const QString &sourceText)
{
    // For example, 40 characters give ceil(2.5) = 3 lines, while 0 characters give 0, which is
    // raised to 1.
    const int lines = static_cast<int>(std::ceil(double(TextUnits::graphemeCount(sourceText)) / 16.0));
    return std::max(std::min(lines, 3), 1);
}

QRectF visibleAreaFor(const QRectF &selection, const QList<ScreenInfo> &screens,
                      const std::optional<ScreenInfo> &mainScreen)
{
    // The first screen in list order whose frame meets the selection wins, even if another screen
    // holds more of it.
    for (const ScreenInfo &screen : screens) {
        if (Coordinates::intersects(screen.frame, selection))
            return screen.visibleFrame;
    }
    if (mainScreen)
        return mainScreen->visibleFrame;
    return QRectF(0, 0, 1440, 900);
}

QRectF defaultResultFrame(const QRectF &s, const QString &sourceText, bool usesPositionedLayout,
                          const QRectF &v)
{
    if (usesPositionedLayout)
        return s;
    const int lines = estimatedLineCount(sourceText);
    // For example, a 100 × 20 selection with one estimated line gives w = 120 and h = max(32, 58)
    // = 58.
    const double w = std::min(std::max(s.width() + 20, 120.0), 340.0);
    const double h = std::min(std::max(s.height() + 12, 28.0 * lines + 30), 128.0);
    // The right and top margins are applied last, so they win on a screen too small.
    const double x = std::min(std::max(s.left() - 6, v.left() + 12), v.right() - w - 12);
    const double y = std::min(std::max(s.top() - 4, v.top() + 12), v.bottom() - h - 12);
    return QRectF(x, y, w, h);
}

// QRectF's top() is the global minY and bottom() the global maxY, since global
// coordinates grow upwards but QRectF only stores origin and size.
QRectF toView(const QRectF &a, const QRectF &f)
{
    // The view's y is the distance from the screen's global maxY down to the rectangle's maxY. For
    // example, a screen with maxY 900 and a rectangle with maxY 800 give y = 100.
    return QRectF(a.left() - f.left(), f.bottom() - a.bottom(), a.width(), a.height());
}

QPointF viewCenter(const QRectF &a, const QRectF &f)
{
    return toView(a, f).center();
}

QRectF activeFrame(const QRectF &s, const QRectF &r, const QRectF &f, bool usesPositionedLayout,
                   bool isExpanded)
{
    if (usesPositionedLayout) {
        if (!isExpanded)
            return s;
        // Grows by 15% or by a fixed 60 × 40, whichever is more, but never beyond the screen less
        // 24.
        const double w = std::min(std::max(1.15 * s.width(), s.width() + 60), f.width() - 24);
        const double h = std::min(std::max(1.15 * s.height(), s.height() + 40), f.height() - 24);
        // The left and bottom margins are applied last, so they win on a screen too small.
        const double x = std::max(f.left() + 12, std::min(s.left() - 18, f.right() - w - 12));
        const double y = std::max(f.top() + 12, std::min(s.top() - 12, f.bottom() - h - 12));
        return QRectF(x, y, w, h);
    }
    if (!isExpanded)
        return r;
    // The expanded compact card keeps its right edge, inset 12 from the screen's right side, and
    // its global maxY. It grows leftward and toward smaller global y.
    const double w = std::min(std::max(1.8 * r.width(), 240.0), 460.0);
    const double h = std::min(std::max(1.8 * r.height(), 120.0), 240.0);
    const double right = std::min(r.right(), f.right() - 12);
    const double x = std::max(f.left() + 12, right - w);
    const double y = std::max(f.top() + 12, r.bottom() - h);
    return QRectF(x, y, w, h);
}

bool showsProviderBadge(bool switchInFlight, qint64 msSinceLastFeedback)
{
    return switchInFlight || msSinceLastFeedback < providerBadgeWindowMs;
}

QPointF providerBadgeCenter(const QRectF &card, const QRectF &f)
{
    const QPointF c = viewCenter(card, f);
    // Places the badge over the card's top-left corner, 8 points in from the left and just above
    // the top. It is clamped so it stays at least 8 points below the view's top.
    const double x = c.x() - card.width() / 2 + providerBadgeWidth / 2 + 8;
    const double y =
        std::max(providerBadgeHeight / 2 + 8, c.y() - card.height() / 2 - providerBadgeHeight / 2 - 8);
    return QPointF(x, y);
}

double actionToolbarHeight(bool offersProviderSwitch)
{
    // For example, three buttons give 24 × 3 + 6 = 78.
    return 24.0 * (offersProviderSwitch ? 3 : 2) + 6;
}

QPointF actionToolbarCenter(const QRectF &card, const QRectF &f, double toolbarHeight)
{
    const QPointF c = viewCenter(card, f);
    const double wt = actionToolbarWidth;
    double x = c.x() + card.width() / 2 + wt / 2 + 10;
    // The toolbar sits 10 points right of the card. When that would come within 8 points of the
    // view's right edge, it moves to the card's left, clamped so it stays inside the view.
    if (x > f.width() - wt / 2 - 8)
        x = std::max(wt / 2 + 8, c.x() - card.width() / 2 - wt / 2 - 10);
    const double y = std::min(f.height() - toolbarHeight / 2 - 8, std::max(toolbarHeight / 2 + 8, c.y()));
    return QPointF(x, y);
}

} // namespace ResultOverlayGeometry
