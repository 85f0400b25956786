#pragma once

#include "core/WorkflowTypes.h"
#include "overlays/OverlayControls.h"

#include <QColor>
#include <QWidget>

#include <optional>

// What the result overlay draws beside its card: the engine badge and the vertical action
// toolbar (the selection outline and the round buttons are in OverlayControls.h). The widgets only show what
// the overlay view hands them; the view owns the state and the actions.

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

private:
    QFont labelFont() const;

    TranslationProvider m_provider = TranslationProvider::apple;
    bool m_lightText = false;
};

// The vertical stack of round buttons beside the card: engine switch (when offered),
// expand or collapse, pin.
class ResultOverlayToolbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int spacing = 6;
    static constexpr int inset = 6;
    static constexpr double cornerRadius = 16;

    // Everything the toolbar shows, as the view derives it at a composition.
    struct Look {
        bool offersProviderSwitch = false;
        bool switchInFlight = false; // any switch under way: the switch button is disabled
        bool switchSpinning = false; // the switch under way leads to the alternate engine
        TranslationProvider shownProvider = TranslationProvider::apple;
        bool isExpanded = false;
        bool canPin = false;
        bool operator==(const Look &) const = default;
    };

    explicit ResultOverlayToolbar(QWidget *parent = nullptr);

    void setLook(const Look &look);

    CircleSymbolButton *switchButton() const { return m_switch; }
    CircleSymbolButton *expandButton() const { return m_expand; }
    CircleSymbolButton *pinButton() const { return m_pin; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutButtons();

    CircleSymbolButton *m_switch;
    CircleSymbolButton *m_expand;
    CircleSymbolButton *m_pin;
    bool m_offersSwitch = false;
    // What the buttons last showed; an unchanged look repaints nothing, since the
    // overlay brings the toolbar up to date at each of its own paints.
    std::optional<Look> m_shownLook;
    bool m_shownDark = false;
    QColor m_shownPrimary;
};
