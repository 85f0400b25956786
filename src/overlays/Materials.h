#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QPainterPath;

// The translucent backgrounds the overlays and cards draw on. Without a compositor a
// translucent window shows nothing of what lies beneath it, so a material is a semi-opaque
// fill of our own over whatever the host painted first (the overlay's screen picture, the
// card's base). A dark material goes under light text, a light one under dark text.
namespace Materials {

enum class Material { ultraThin, thin, regular };

QColor color(Material material, bool dark);
void fillPath(QPainter &painter, const QPainterPath &path, Material material, bool dark);
void fillRect(QPainter &painter, const QRectF &rect, Material material, bool dark);
void fillEllipse(QPainter &painter, const QRectF &rect, Material material, bool dark);

// What a window with no compositor behind it paints first, so the material reads the same
// as over a typical desktop instead of over undefined pixels.
QColor opaqueBase(bool dark);

} // namespace Materials
