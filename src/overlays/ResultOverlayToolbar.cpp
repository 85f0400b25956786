/*
 * Draws the provider badge and the overlay's vertical toolbar of round buttons, using per-provider
 * accent colours and labels. The badge sizes itself from its label's font metrics and changes only
 * when the provider or text shade changes. The toolbar stacks the switch, expand and pin buttons
 * from top to bottom, skipping the switch unless it is offered. setLook restyles the buttons from
 * a look plus the current desktop appearance and skips all work when none of these has changed.
 */
#include "overlays/ResultOverlayToolbar.h"

#include "core/ResultOverlayGeometry.h"
#include "overlays/Materials.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

using namespace Qt::StringLiterals;

namespace ProviderLook {

QColor accentColor(TranslationProvider provider)
{
    // Every provider other than deepseek shares the second accent.
    return provider == TranslationProvider::deepseek ? QColor::fromRgbF(0.27f, 0.61f, 0.98f)
                                                     : QColor::fromRgbF(0.98f, 0.43f, 0.33f);
}

QString shortLabel(TranslationProvider provider)
{
    return provider == TranslationProvider::deepseek ? u"DS"_s : u"系统"_s;
}

QString label(TranslationProvider provider)
{
    return provider == TranslationProvider::deepseek ? u"当前显示：DeepSeek"_s : u"当前显示：系统翻译"_s;
}

TranslationProvider alternate(TranslationProvider provider)
{
    // Only apple maps to deepseek; every other provider, deepseek included, maps to apple.
    return provider == TranslationProvider::apple ? TranslationProvider::deepseek
                                                  : TranslationProvider::apple;
}

QString switchLabel(TranslationProvider alternateProvider)
{
    return alternateProvider == TranslationProvider::deepseek ? u"查看 DeepSeek 结果"_s
                                                              : u"查看系统翻译结果"_s;
}

} // namespace ProviderLook

namespace {

constexpr int badgeDot = 8;
constexpr int badgeSpacing = 6;
constexpr int badgeInsetX = 8;
constexpr int badgeInsetY = 4;
// The glow reaches 4 past the dot's 4 px radius, so it ends 8 from the centre.
constexpr double badgeGlowRadius = 4;
constexpr double badgeGlowOpacity = 0.45;

} // namespace

// --- ProviderBadge ---

ProviderBadge::ProviderBadge(QWidget *parent)
    : QWidget(parent)
{
    // The badge lies over the veil; a click on it is meant for neither.
    setAttribute(Qt::WA_NoMousePropagation);
    // The tooltip and size start from the member defaults, which setLook compares against.
    setToolTip(ProviderLook::label(m_provider));
    resize(sizeHint());
}

void ProviderBadge::setLook(TranslationProvider provider, bool lightText)
{
    // An unchanged provider and shade return early, so repeated calls do not resize or repaint.
    if (provider == m_provider && lightText == m_lightText)
        return;
    m_provider = provider;
    m_lightText = lightText;
    setToolTip(ProviderLook::label(provider));
    // The width follows the label, so a provider change resizes the badge.
    resize(sizeHint());
    update();
}

QFont ProviderBadge::labelFont() const
{
    QFont f;
    // A CJK family follows the system font as a fallback family.
    f.setFamilies({QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), u"Noto Sans CJK SC"_s});
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize ProviderBadge::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const double textWidth = fm.horizontalAdvance(ProviderLook::shortLabel(m_provider));
    const double contentHeight = std::max<double>(badgeDot, fm.height());
    // Example: a label 20 wide with a 13-high line gives 8·2 + 8 + 6 + 20 = 50 wide and 4·2 + 13 =
    // 21 high. The dot's 8 sets the height only when the line is shorter.
    return QSize(int(std::ceil(badgeInsetX * 2 + badgeDot + badgeSpacing + textWidth)),
                 int(std::ceil(badgeInsetY * 2 + contentHeight)));
}

void ProviderBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath capsule;
    // A corner radius of half the height makes both ends full semicircles.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    // Dark under light text, light under dark text, so the label reads on any backdrop.
    Materials::fillPath(painter, capsule, Materials::Material::thin, m_lightText);

    const QColor accent = ProviderLook::accentColor(m_provider);
    const QPointF dotCenter(badgeInsetX + badgeDot / 2.0, bounds.height() / 2);
    QRadialGradient glow(dotCenter, badgeDot / 2.0 + badgeGlowRadius);
    QColor glowColor = accent;
    glowColor.setAlphaF(float(badgeGlowOpacity));
    QColor clear = accent;
    clear.setAlphaF(0);
    // The stop sits at the dot's edge: 4 / (4 + 4) = 0.5. The glow is at 0.45 opacity there and
    // fades to clear at radius 8.
    glow.setColorAt(badgeDot / 2.0 / (badgeDot / 2.0 + badgeGlowRadius), glowColor);
    glow.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(dotCenter, badgeDot / 2.0 + badgeGlowRadius, badgeDot / 2.0 + badgeGlowRadius);
    painter.setBrush(accent);
    // The solid dot is drawn over the glow's inner half, so only the ring outside it shows.
    painter.drawEllipse(dotCenter, badgeDot / 2.0, badgeDot / 2.0);

    painter.setFont(labelFont());
    painter.setPen(m_lightText ? Qt::white : Qt::black);
    // The text starts after the inset, dot and gap, at x 22. The rectangle runs wider than needed,
    // and left alignment keeps the text at its start.
    const QRectF textRect(badgeInsetX + badgeDot + badgeSpacing, 0, bounds.width(), bounds.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, ProviderLook::shortLabel(m_provider));
}

ResultOverlayToolbar::ResultOverlayToolbar(QWidget *parent)
    : QWidget(parent)
    , m_switch(new CircleSymbolButton(this))
    , m_expand(new CircleSymbolButton(this))
    , m_pin(new CircleSymbolButton(this))
{
    // Clicks between the buttons land on the toolbar, not on the veil beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
    // The switch starts hidden; setLook shows or hides it only when the offer flag changes.
    m_switch->hide();
    m_expand->setSymbol(u"arrow.up.left.and.arrow.down.right"_s, Appearance::primaryLabelColor());
    m_pin->setSymbol(u"pin.fill"_s, Appearance::primaryLabelColor());
    layoutButtons();
}

QSize ResultOverlayToolbar::sizeHint() const
{
    // The overlay places the toolbar by the same figures.
    return QSize(int(ResultOverlayGeometry::actionToolbarWidth),
                 int(ResultOverlayGeometry::actionToolbarHeight(m_offersSwitch)));
}

void ResultOverlayToolbar::setLook(const Look &look)
{
    // Appearance is read on every call, so a desktop theme change takes effect at the next setLook
    // even when the look itself is equal.
    const bool dark = Appearance::isDark();
    const QColor primary = Appearance::primaryLabelColor();
    if (m_shownLook == look && m_shownDark == dark && m_shownPrimary == primary)
        return;
    m_shownLook = look;
    m_shownDark = dark;
    m_shownPrimary = primary;
    for (CircleSymbolButton *button : {m_switch, m_expand, m_pin})
        button->setDarkMaterial(dark);

    m_switch->setSymbol(u"arrow.triangle.2.circlepath"_s, ProviderLook::accentColor(look.shownProvider));
    m_switch->setSpinning(look.switchSpinning);
    // Enabled follows the in-flight flag separately from spinning, so the button can be disabled
    // with or without a spinner.
    m_switch->setEnabled(!look.switchInFlight);
    m_switch->setToolTip(ProviderLook::switchLabel(ProviderLook::alternate(look.shownProvider)));

    m_expand->setSymbol(look.isExpanded ? u"arrow.down.right.and.arrow.up.left"_s
                                        : u"arrow.up.left.and.arrow.down.right"_s,
                        primary);
    m_pin->setSymbol(u"pin.fill"_s, primary);
    m_pin->setEnabled(look.canPin);

    // The buttons move and the toolbar resizes only when the switch's presence changes.
    if (look.offersProviderSwitch != m_offersSwitch) {
        m_offersSwitch = look.offersProviderSwitch;
        m_switch->setVisible(m_offersSwitch);
        layoutButtons();
    }
    update();
}

void ResultOverlayToolbar::layoutButtons()
{
    // Example: with the switch offered, the buttons sit at y inset, inset + 18 + spacing and inset
    // + 2·(18 + spacing); without it, the expand button takes the first slot.
    int y = inset;
    // Centres the 18-wide buttons in the toolbar's width.
    const int x = (int(ResultOverlayGeometry::actionToolbarWidth) - CircleSymbolButton::diameter) / 2;
    for (CircleSymbolButton *button : {m_switch, m_expand, m_pin}) {
        if (button == m_switch && !m_offersSwitch)
            continue;
        button->move(x, y);
        y += CircleSymbolButton::diameter + spacing;
    }
    // Resizing to sizeHint makes the height follow the switch's presence through
    // actionToolbarHeight.
    resize(sizeHint());
}

void ResultOverlayToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The background reads the desktop appearance at paint time, not the shade stored by the last
    // setLook.
    Materials::fillPath(painter, background, Materials::Material::regular, Appearance::isDark());
}
