/*
 * Provides painting helpers for the overlays. Appearance reads light or dark from the application
 * palette, and SelectionOutline draws a blue frame with eight round handles. CircleSymbolButton
 * paints a material disc holding either a symbol or an eight-spoke spinner. The spinner's timer
 * advances a phase every 80 ms and repaints. updateAnimation runs the timer only while the button
 * is spinning and visible, so setSpinning, showEvent and hideEvent each re-check it.
 */
#include "overlays/OverlayControls.h"

#include "overlays/Materials.h"
#include "platform/Symbols.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <cmath>

namespace {

constexpr int spinnerSpokes = 8;
constexpr int spinnerStepMs = 80;

} // namespace

namespace Appearance {

bool isDark()
{
    // Lightness runs from 0 to 255; a window colour below 128 counts as dark.
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor primaryLabelColor()
{
    return QApplication::palette().color(QPalette::WindowText);
}

} // namespace Appearance

namespace SelectionOutline {

QColor strokeColor()
{
    return QColor::fromRgbF(0.36f, 0.69f, 1.0f);
}

QColor fillColor()
{
    return QColor::fromRgbF(0.77f, 0.90f, 1.0f);
}

QList<QPointF> handlePoints(double w, double h)
{
    // Handle centres sit at the corners and edge midpoints, inset by 1, relative to the frame's
    // top-left. For w 100 and h 40 they include (50,1) and (99,39).
    return {{1, 1},         {w / 2, 1}, {w - 1, 1},     {1, h / 2},
            {w - 1, h / 2}, {1, h - 1}, {w / 2, h - 1}, {w - 1, h - 1}};
}

void paint(QPainter &painter, const QRectF &frame)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen line(strokeColor(), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);

    painter.setPen(QPen(strokeColor(), handleRingWidth));
    painter.setBrush(fillColor());
    const double r = handleDiameter / 2;
    for (const QPointF &p : handlePoints(frame.width(), frame.height()))
        painter.drawEllipse(frame.topLeft() + p, r, r);
    painter.restore();
}

} // namespace SelectionOutline

CircleSymbolButton::CircleSymbolButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_spinnerTimer(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(diameter, diameter);
    m_spinnerTimer->setInterval(spinnerStepMs);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        // The phase cycles 0 through 7 and marks the leading spoke.
        m_spinnerPhase = (m_spinnerPhase + 1) % spinnerSpokes;
        update();
    });
}

void CircleSymbolButton::setSymbol(const QString &name, const QColor &color)
{
    // An unchanged symbol and colour skip the repaint.
    if (name == m_symbol && color == m_symbolColor)
        return;
    m_symbol = name;
    m_symbolColor = color;
    update();
}

void CircleSymbolButton::setSymbol(const QString &name)
{
    setSymbol(name, m_symbolColor);
}

void CircleSymbolButton::setDarkMaterial(bool dark)
{
    if (dark == m_darkMaterial)
        return;
    m_darkMaterial = dark;
    update();
}

void CircleSymbolButton::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    updateAnimation();
    update();
}

bool CircleSymbolButton::isAnimating() const
{
    return m_spinnerTimer->isActive();
}

void CircleSymbolButton::updateAnimation()
{
    // A hidden spinner costs no wake-ups.
    if (m_spinning && isVisible())
        m_spinnerTimer->start();
    else
        m_spinnerTimer->stop();
}

QSize CircleSymbolButton::sizeHint() const
{
    return QSize(diameter, diameter);
}

void CircleSymbolButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    updateAnimation();
}

void CircleSymbolButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    updateAnimation();
}

void CircleSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, diameter, diameter);
    Materials::fillEllipse(painter, circle, Materials::Material::regular, m_darkMaterial);
    // While spinning, the spinner replaces the symbol entirely.
    if (m_spinning) {
        paintSpinner(painter, circle);
        return;
    }
    QColor color = m_symbolColor;
    // A disabled button draws its symbol at 40% of the symbol's own alpha.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.4f);
    Symbols::paintCircleIconSymbol(painter, circle, m_symbol, color);
}

void CircleSymbolButton::paintSpinner(QPainter &painter, const QRectF &circle) const
{
    // The small indeterminate indicator: spokes fading behind the one that leads.
    const QColor base = Appearance::primaryLabelColor();
    const QPointF c = circle.center();
    const double outer = 6;
    const double inner = 3;
    for (int i = 0; i < spinnerSpokes; ++i) {
        // Age counts the steps since spoke i led: at phase 2, spoke 2 has age 0, spoke 1 age 1 and
        // spoke 3 age 7.
        const int age = (m_spinnerPhase - i + spinnerSpokes) % spinnerSpokes;
        QColor color = base;
        // Alpha falls linearly from 1.0 at age 0 to 0.2 at age 7.
        color.setAlphaF(float(1.0 - 0.8 * age / double(spinnerSpokes - 1)));
        // The quarter-turn offset puts spoke 0 straight up, since y grows downward.
        const double angle = 2 * M_PI * i / spinnerSpokes - M_PI / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Each spoke runs from 3 to 6 pixels out from the centre.
        painter.drawLine(c + dir * inner, c + dir * outer);
    }
}
