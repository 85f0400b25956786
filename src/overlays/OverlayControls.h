#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;
class QTimer;

// What the result overlay and the pinned cards draw alike: the round symbol buttons, the
// handle dots' colours and the desktop appearance they follow.

// The desktop's appearance, which the materials and label colours follow.
namespace Appearance {
bool isDark();
QColor primaryLabelColor();
} // namespace Appearance

namespace SelectionOutline {

inline constexpr double lineWidth = 2;
inline constexpr double handleDiameter = 12;
inline constexpr double handleRingWidth = 1;

// The handle dots' ring and fill, on the overlay's selection and on a card in resize mode.
QColor strokeColor();
QColor fillColor();
// Eight points 1 pt inside the corners and edge midpoints of a w × h frame, relative to
// its top-left corner: top row, middle row, bottom row, each left to right.
QList<QPointF> handlePoints(double width, double height);
// The outline of `frame` (view coordinates) and its dots.
void paint(QPainter &painter, const QRectF &frame);

} // namespace SelectionOutline

// A small round button: a drawn symbol on a material circle, or a spinner while its
// action is under way.
class CircleSymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int diameter = 18;

    explicit CircleSymbolButton(QWidget *parent = nullptr);

    void setSymbol(const QString &name, const QColor &color);
    // Another symbol in the same colour.
    void setSymbol(const QString &name);
    const QString &symbol() const { return m_symbol; }
    const QColor &symbolColor() const { return m_symbolColor; }
    void setDarkMaterial(bool dark);
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    // Whether the spinner is moving now: only while spinning and on screen.
    bool isAnimating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();
    void paintSpinner(QPainter &painter, const QRectF &circle) const;

    QString m_symbol;
    QColor m_symbolColor;
    bool m_darkMaterial = false;
    bool m_spinning = false;
    int m_spinnerPhase = 0;
    QTimer *m_spinnerTimer;
};
