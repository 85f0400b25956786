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
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, bool bold = false);
// A square pixmap of the symbol at the screen's device pixel ratio; null for an unknown name.
QPixmap pixmap(const QString &name, const QColor &color, int size, bool bold = false);

} // namespace Symbols
