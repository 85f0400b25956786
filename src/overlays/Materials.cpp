#include "overlays/Materials.h"

#include <QPainter>
#include <QPainterPath>

namespace Materials {

QColor color(Material material, bool dark)
{
    // Thicker materials hide more of the background; the dark tones stay a little more
    // transparent because dark captures lose contrast faster under a grey veil.
    double alpha = 0.5;
    switch (material) {
    case Material::ultraThin:
        alpha = dark ? 0.34 : 0.42;
        break;
    case Material::thin:
        alpha = dark ? 0.50 : 0.58;
        break;
    case Material::regular:
        alpha = dark ? 0.68 : 0.76;
        break;
    }
    QColor c = dark ? QColor(28, 28, 30) : QColor(246, 246, 248);
    c.setAlphaF(float(alpha));
    return c;
}

void fillPath(QPainter &painter, const QPainterPath &path, Material material, bool dark)
{
    painter.fillPath(path, color(material, dark));
}

void fillRect(QPainter &painter, const QRectF &rect, Material material, bool dark)
{
    painter.fillRect(rect, color(material, dark));
}

void fillEllipse(QPainter &painter, const QRectF &rect, Material material, bool dark)
{
    QPainterPath path;
    path.addEllipse(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillPath(painter, path, material, dark);
    painter.restore();
}

QColor opaqueBase(bool dark)
{
    return dark ? QColor(58, 58, 62) : QColor(214, 216, 220);
}

} // namespace Materials
