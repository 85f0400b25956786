#pragma once

#include "workflow/WorkflowTypes.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;
class QTimer;

// What the result overlay draws beside its card: the engine badge, the vertical action
// toolbar and the selection outline with its handle dots. The widgets only show what the
// overlay view hands them; the view owns the state and the actions.

// How each engine presents itself in the overlay.
namespace ProviderLook {

QColor accentColor(TranslationProvider provider);
QString shortLabel(TranslationProvider provider);
// The badge's help text.
QString label(TranslationProvider provider);
TranslationProvider alternate(TranslationProvider provider);
// The switch button's help text, naming the engine it leads to.
QString switchLabel(TranslationProvider alternateProvider);

} // namespace ProviderLook

namespace SelectionOutline {

inline constexpr double lineWidth = 2;
inline constexpr double handleDiameter = 12;
inline constexpr double handleRingWidth = 1;

QColor strokeColor();
QColor fillColor();
// Eight points 1 pt inside the corners and edge midpoints of a w × h frame, relative to
// its top-left corner: top row, middle row, bottom row, each left to right.
QList<QPointF> handlePoints(double width, double height);
// The outline of `frame` (view coordinates) and its dots.
void paint(QPainter &painter, const QRectF &frame);

} // namespace SelectionOutline

// The small capsule naming the engine whose result is shown.
class ProviderBadge : public QWidget
{
    Q_OBJECT
public:
    explicit ProviderBadge(QWidget *parent = nullptr);

    void setLook(TranslationProvider provider, bool lightText);
    TranslationProvider provider() const { return m_provider; }
    bool lightText() const { return m_lightText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The badge lies over the veil; a click on it is meant for neither.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont labelFont() const;

    TranslationProvider m_provider = TranslationProvider::apple;
    bool m_lightText = false;
};

// One round button of the toolbar: a drawn symbol on a material circle, or a spinner
// while its action is under way.
class ToolbarCircleButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int diameter = 18;

    explicit ToolbarCircleButton(QWidget *parent = nullptr);

    void setSymbol(const QString &name, const QColor &color);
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

// The vertical stack of round buttons beside the card: engine switch (when offered),
// expand or collapse, pin.
class ResultOverlayToolbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int toolbarWidth = 30;
    static constexpr int spacing = 6;
    static constexpr int inset = 6;
    static constexpr double cornerRadius = 16;

    // Everything the toolbar shows, as the view derives it at a composition.
    struct Look {
        bool offersProviderSwitch = false;
        bool switchInFlight = false;      // any switch under way: the switch button is disabled
        bool switchSpinning = false;      // the switch under way leads to the alternate engine
        TranslationProvider shownProvider = TranslationProvider::apple;
        bool isExpanded = false;
        bool canPin = false;
        bool operator==(const Look &) const = default;
    };

    explicit ResultOverlayToolbar(QWidget *parent = nullptr);

    void setLook(const Look &look);
    static int heightFor(bool offersProviderSwitch);

    ToolbarCircleButton *switchButton() const { return m_switch; }
    ToolbarCircleButton *expandButton() const { return m_expand; }
    ToolbarCircleButton *pinButton() const { return m_pin; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Clicks between the buttons land on the toolbar, not on the veil beneath it.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void layoutButtons();

    ToolbarCircleButton *m_switch;
    ToolbarCircleButton *m_expand;
    ToolbarCircleButton *m_pin;
    bool m_offersSwitch = false;
    // What the buttons last showed; an unchanged look repaints nothing, since the
    // overlay brings the toolbar up to date at each of its own paints.
    std::optional<Look> m_shownLook;
    bool m_shownDark = false;
    QColor m_shownPrimary;
};

// The desktop's appearance, which the materials and label colours of the toolbar follow.
namespace Appearance {
bool isDark();
QColor primaryLabelColor();
} // namespace Appearance
