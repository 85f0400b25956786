#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The small vector icons the interface names by their symbol names ("pin.fill",
// "xmark", ...). Each is drawn with lines in a unit box scaled to the target rectangle.
namespace Symbols {

bool has(const QString &name);
// Draws the symbol centred in rect; bold draws heavier strokes.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
           bool bold = false);
// The symbol of a circle icon (the round buttons of the result toolbar and of pinned cards):
// a 9-pt bold symbol, whose glyph box is about 10 pt, centred in its circle. One size for
// every such button, so the same symbol looks the same wherever it appears.
inline constexpr double circleIconSymbolSide = 10;
void paintCircleIconSymbol(QPainter &painter, const QRectF &circle, const QString &name, const QColor &color);
// A square pixmap of the symbol at the screen's device pixel ratio; null for an unknown name.
QPixmap pixmap(const QString &name, const QColor &color, int size, bool bold = false);

} // namespace Symbols
