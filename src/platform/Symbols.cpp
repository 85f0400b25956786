/*
 * Draws named vector icons. A table built once maps each symbol name to a lambda that strokes or
 * fills paths in a unit square. paint looks the name up, maps that square onto the largest square
 * centred in the target rectangle, sets a round pen and no brush, runs the lambda, and restores
 * the painter afterwards. has, pixmap and paintCircleIconSymbol all go through the same table and
 * paint, so a name draws only when it has an entry.
 */
#include "platform/Symbols.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

using Drawer = std::function<void(QPainter &, const QColor &)>;

// Arrow head at `tip`, pointing along the direction from `from`.
QPainterPath arrowHead(QPointF from, QPointF tip, double size)
{
    // shaft runs from the tip back towards from. Its copies, turned 35 degrees either way and cut
    // to size, end at the two barbs, each size units from the tip.
    QLineF shaft(tip, from);
    QLineF a = shaft;
    a.setLength(size);
    a.setAngle(shaft.angle() + 35);
    QLineF b = shaft;
    b.setLength(size);
    b.setAngle(shaft.angle() - 35);
    QPainterPath p;
    // The path stays open (barb, tip, barb), so it strokes as a chevron; paint's empty brush keeps
    // it unfilled.
    p.moveTo(a.p2());
    p.lineTo(tip);
    p.lineTo(b.p2());
    return p;
}

void diagonalArrow(QPainter &p, QPointF from, QPointF tip)
{
    p.drawLine(from, tip);
    // 0.22 is in unit-square coordinates, so the head scales with the icon just as the shaft does.
    p.drawPath(arrowHead(from, tip, 0.22));
}

const std::map<QString, Drawer> &drawers()
{
    // A function-local static, built on first use and returned by reference. Lookups are exact,
    // case-sensitive QString matches.
    static const std::map<QString, Drawer> table = {
        {u"xmark"_s,
         [](QPainter &p, const QColor &) {
             p.drawLine(QPointF(0.22, 0.22), QPointF(0.78, 0.78));
             p.drawLine(QPointF(0.78, 0.22), QPointF(0.22, 0.78));
         }},
        {u"checkmark"_s,
         [](QPainter &p, const QColor &) {
             QPainterPath path;
             path.moveTo(0.18, 0.52);
             path.lineTo(0.40, 0.74);
             path.lineTo(0.82, 0.26);
             p.drawPath(path);
         }},
        {u"pin.fill"_s,
         [](QPainter &p, const QColor &c) {
             QPainterPath head;
             head.moveTo(0.34, 0.12);
             head.lineTo(0.66, 0.12);
             head.lineTo(0.60, 0.40);
             head.lineTo(0.74, 0.56);
             head.lineTo(0.26, 0.56);
             head.lineTo(0.40, 0.40);
             head.closeSubpath();
             // The fill takes the symbol's colour explicitly because paint leaves no brush set.
             // The outline is stroked afterwards, so the filled head gets the same rounded edge as
             // the other strokes.
             p.fillPath(head, c);
             p.drawPath(head);
             p.drawLine(QPointF(0.5, 0.56), QPointF(0.5, 0.9));
         }},
        {u"arrow.up.left.and.arrow.down.right"_s,
         [](QPainter &p, const QColor &) {
             diagonalArrow(p, QPointF(0.45, 0.45), QPointF(0.16, 0.16));
             diagonalArrow(p, QPointF(0.55, 0.55), QPointF(0.84, 0.84));
         }},
        {u"arrow.down.right.and.arrow.up.left"_s,
         [](QPainter &p, const QColor &) {
             diagonalArrow(p, QPointF(0.12, 0.12), QPointF(0.42, 0.42));
             diagonalArrow(p, QPointF(0.88, 0.88), QPointF(0.58, 0.58));
         }},
        {u"arrow.triangle.2.circlepath"_s,
         [](QPainter &p, const QColor &) {
             const QRectF ring(0.18, 0.18, 0.64, 0.64);
             // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. The
             // arcs cover 30–180 and 210–360 degrees, and the arrow heads sit in the two 30-degree
             // gaps.
             p.drawArc(ring, 30 * 16, 150 * 16);
             p.drawArc(ring, 210 * 16, 150 * 16);
             p.drawPath(arrowHead(QPointF(0.82, 0.30), QPointF(0.80, 0.40), 0.18));
             p.drawPath(arrowHead(QPointF(0.18, 0.70), QPointF(0.20, 0.60), 0.18));
         }},
        {u"text.viewfinder"_s,
         [](QPainter &p, const QColor &) {
             // Each tuple is a corner and the signs that turn its arms inwards. For example, (b,
             // a, -1, 1) draws from (0.88, 0.12) left to 0.68 and down to 0.32.
             const double a = 0.12, b = 0.88, l = 0.2;
             for (auto [x, y, dx, dy] :
                  {std::tuple{a, a, 1, 1}, {b, a, -1, 1}, {a, b, 1, -1}, {b, b, -1, -1}}) {
                 p.drawLine(QPointF(x, y), QPointF(x + dx * l, y));
                 p.drawLine(QPointF(x, y), QPointF(x, y + dy * l));
             }
             p.drawLine(QPointF(0.32, 0.38), QPointF(0.68, 0.38));
             p.drawLine(QPointF(0.32, 0.50), QPointF(0.68, 0.50));
             p.drawLine(QPointF(0.32, 0.62), QPointF(0.56, 0.62));
         }},
        {u"wand.and.stars"_s,
         [](QPainter &p, const QColor &c) {
             p.drawLine(QPointF(0.16, 0.84), QPointF(0.62, 0.38));
             QPainterPath star;
             star.moveTo(0.74, 0.10);
             star.lineTo(0.78, 0.22);
             star.lineTo(0.90, 0.26);
             star.lineTo(0.78, 0.30);
             star.lineTo(0.74, 0.42);
             star.lineTo(0.70, 0.30);
             star.lineTo(0.58, 0.26);
             star.lineTo(0.70, 0.22);
             star.closeSubpath();
             p.fillPath(star, c);
             p.drawPoint(QPointF(0.40, 0.18));
             p.drawPoint(QPointF(0.86, 0.62));
         }},
        {u"slider.horizontal.3"_s,
         [](QPainter &p, const QColor &c) {
             const double ys[] = {0.25, 0.5, 0.75};
             const double knobs[] = {0.35, 0.65, 0.45};
             // Each track is drawn before its knob, so the filled knob of radius 0.07 covers the
             // line beneath it.
             for (int i = 0; i < 3; ++i) {
                 p.drawLine(QPointF(0.12, ys[i]), QPointF(0.88, ys[i]));
                 QPainterPath knob;
                 knob.addEllipse(QPointF(knobs[i], ys[i]), 0.07, 0.07);
                 p.fillPath(knob, c);
             }
         }},
        {u"square.and.arrow.down.on.square"_s,
         [](QPainter &p, const QColor &) {
             p.drawRect(QRectF(0.26, 0.36, 0.56, 0.52));
             p.drawLine(QPointF(0.16, 0.74), QPointF(0.16, 0.26));
             p.drawLine(QPointF(0.16, 0.26), QPointF(0.22, 0.26));
             p.drawLine(QPointF(0.54, 0.10), QPointF(0.54, 0.66));
             // The head gets the same points as the shaft above, so it points down at 0.66.
             p.drawPath(arrowHead(QPointF(0.54, 0.10), QPointF(0.54, 0.66), 0.16));
         }},
    };
    return table;
}

} // namespace

namespace Symbols {

bool has(const QString &name)
{
    // count on a std::map is 0 or 1.
    return drawers().count(name) > 0;
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, bool bold)
{
    const auto it = drawers().find(name);
    if (it == drawers().end())
        return;
    // The shorter side keeps the icon square. A 40×20 rectangle gives side 20, with the icon
    // centred horizontally.
    const double side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translating before scaling sends unit point (u, v) to (cx − side/2 + u·side, cy − side/2 +
    // v·side).
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side, side);
    // The pen width is in unit coordinates, so dividing by side gives a device width of 1.4 (bold
    // 2.0) pixels up to side 12. Above that it grows in proportion: side 24 gives 1.4/24·2 ≈ 0.117
    // units, or 2.8 pixels. max(side, 1) keeps the divisor at least 1 for tiny rectangles.
    QPen pen(color, (bold ? 2.0 : 1.4) / std::max(side, 1.0) * std::max(1.0, side / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The colour is passed along as well, so filled shapes match the pen.
    it->second(painter, color);
    // restore undoes the transform, pen, brush and render hint, leaving the caller's painter as it
    // was.
    painter.restore();
}

void paintCircleIconSymbol(QPainter &painter, const QRectF &circle, const QString &name, const QColor &color)
{
    // The symbol's size is fixed; the circle only supplies the centre, and the symbol is always
    // drawn bold.
    const QSizeF side(circleIconSymbolSide, circleIconSymbolSide);
    paint(painter, QRectF(circle.center() - QPointF(side.width() / 2, side.height() / 2), side), name, color,
          true);
}

QPixmap pixmap(const QString &name, const QColor &color, int size, bool bold)
{
    if (!has(name))
        return QPixmap();
    // Without a QGuiApplication the ratio falls back to 1. At size 16 and ratio 2 the pixmap holds
    // 32×32 pixels, yet it is painted in 16×16 logical units.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A freshly constructed QPixmap has undefined contents, so it is cleared to transparent first.
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(painter, QRectF(0, 0, size, size), name, color, bold);
    return pm;
}

} // namespace Symbols
