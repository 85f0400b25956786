#pragma once

#include "core/Coordinates.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// Where the result overlay puts things. Rectangles come in global screen coordinates
// (origin bottom-left of the primary screen, y up); centres come out in view coordinates
// (origin top-left of the overlay's screen, y down). Plain functions of plain inputs, so
// the numbers can be checked without a window.
namespace ResultOverlayGeometry {

inline constexpr double providerBadgeWidth = 58;
inline constexpr double providerBadgeHeight = 24;
inline constexpr double actionToolbarWidth = 30;
// How long the engine badge stays after a new translation arrives.
inline constexpr int providerBadgeWindowMs = 1200;

// Estimated text lines of the compact card: one per 16 user-perceived characters, 1 to 3.
int estimatedLineCount(const QString &sourceText);

// The area the compact card is kept inside: the visible frame of the first screen whose
// frame meets the selection, else the main screen's, else a 1440 × 900 stand-in.
QRectF visibleAreaFor(const QRectF &selection, const QList<ScreenInfo> &screens,
                      const std::optional<ScreenInfo> &mainScreen);

// The card frame next to a selection (or the selection itself for the positioned layout).
QRectF defaultResultFrame(const QRectF &selection, const QString &sourceText, bool usesPositionedLayout,
                          const QRectF &visibleArea);

// A global rectangle in view coordinates of the screen `screenFrame`.
QRectF toView(const QRectF &globalRect, const QRectF &screenFrame);
QPointF viewCenter(const QRectF &globalRect, const QRectF &screenFrame);

// The card's frame in its four cases (positioned or compact, expanded or not).
QRectF activeFrame(const QRectF &selection, const QRectF &resultFrame, const QRectF &screenFrame,
                   bool usesPositionedLayout, bool isExpanded);

// The engine badge: shown while a switch is in flight, or within the badge window after
// the last new translation.
bool showsProviderBadge(bool switchInFlight, qint64 msSinceLastFeedback);
QPointF providerBadgeCenter(const QRectF &activeFrame, const QRectF &screenFrame);

// Three buttons when the engine switch is offered, else two; 24 pt each plus 6.
double actionToolbarHeight(bool offersProviderSwitch);
QPointF actionToolbarCenter(const QRectF &activeFrame, const QRectF &screenFrame, double toolbarHeight);

} // namespace ResultOverlayGeometry
