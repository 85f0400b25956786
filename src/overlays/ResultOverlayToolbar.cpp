#include "overlays/ResultOverlayToolbar.h"

#include "overlays/Materials.h"
#include "platform/Symbols.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRadialGradient>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace ProviderLook {

QColor accentColor(TranslationProvider provider)
{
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
    return provider == TranslationProvider::apple ? TranslationProvider::deepseek : TranslationProvider::apple;
}

QString switchLabel(TranslationProvider alternateProvider)
{
    return alternateProvider == TranslationProvider::deepseek ? u"查看 DeepSeek 结果"_s : u"查看系统翻译结果"_s;
}

} // namespace ProviderLook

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
    return {{1, 1},         {w / 2, 1},         {w - 1, 1},         {1, h / 2},
            {w - 1, h / 2}, {1, h - 1},         {w / 2, h - 1},     {w - 1, h - 1}};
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

namespace Appearance {

bool isDark()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor primaryLabelColor()
{
    return QApplication::palette().color(QPalette::WindowText);
}

} // namespace Appearance

namespace {

constexpr int badgeDot = 8;
constexpr int badgeSpacing = 6;
constexpr int badgeInsetX = 8;
constexpr int badgeInsetY = 4;
constexpr double badgeGlowRadius = 4;
constexpr double badgeGlowOpacity = 0.45;
constexpr int spinnerSpokes = 8;
constexpr int spinnerStepMs = 80;

} // namespace

// --- ProviderBadge ---

ProviderBadge::ProviderBadge(QWidget *parent)
    : QWidget(parent)
{
    setToolTip(ProviderLook::label(m_provider));
    resize(sizeHint());
}

void ProviderBadge::setLook(TranslationProvider provider, bool lightText)
{
    if (provider == m_provider && lightText == m_lightText)
        return;
    m_provider = provider;
    m_lightText = lightText;
    setToolTip(ProviderLook::label(provider));
    resize(sizeHint());
    update();
}

QFont ProviderBadge::labelFont() const
{
    QFont f;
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
    return QSize(int(std::ceil(badgeInsetX * 2 + badgeDot + badgeSpacing + textWidth)),
                 int(std::ceil(badgeInsetY * 2 + contentHeight)));
}

void ProviderBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath capsule;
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
    glow.setColorAt(badgeDot / 2.0 / (badgeDot / 2.0 + badgeGlowRadius), glowColor);
    glow.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(dotCenter, badgeDot / 2.0 + badgeGlowRadius, badgeDot / 2.0 + badgeGlowRadius);
    painter.setBrush(accent);
    painter.drawEllipse(dotCenter, badgeDot / 2.0, badgeDot / 2.0);

    painter.setFont(labelFont());
    painter.setPen(m_lightText ? Qt::white : Qt::black);
    const QRectF textRect(badgeInsetX + badgeDot + badgeSpacing, 0, bounds.width(), bounds.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, ProviderLook::shortLabel(m_provider));
}

void ProviderBadge::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ProviderBadge::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// --- ToolbarCircleButton ---

ToolbarCircleButton::ToolbarCircleButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_spinnerTimer(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    resize(diameter, diameter);
    m_spinnerTimer->setInterval(spinnerStepMs);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerPhase = (m_spinnerPhase + 1) % spinnerSpokes;
        update();
    });
}

void ToolbarCircleButton::setSymbol(const QString &name, const QColor &color)
{
    if (name == m_symbol && color == m_symbolColor)
        return;
    m_symbol = name;
    m_symbolColor = color;
    update();
}

void ToolbarCircleButton::setDarkMaterial(bool dark)
{
    if (dark == m_darkMaterial)
        return;
    m_darkMaterial = dark;
    update();
}

void ToolbarCircleButton::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    updateAnimation();
    update();
}

bool ToolbarCircleButton::isAnimating() const
{
    return m_spinnerTimer->isActive();
}

void ToolbarCircleButton::updateAnimation()
{
    // A hidden spinner costs no wake-ups.
    if (m_spinning && isVisible())
        m_spinnerTimer->start();
    else
        m_spinnerTimer->stop();
}

QSize ToolbarCircleButton::sizeHint() const
{
    return QSize(diameter, diameter);
}

void ToolbarCircleButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    updateAnimation();
}

void ToolbarCircleButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    updateAnimation();
}

void ToolbarCircleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, diameter, diameter);
    Materials::fillEllipse(painter, circle, Materials::Material::regular, m_darkMaterial);
    if (m_spinning) {
        paintSpinner(painter, circle);
        return;
    }
    QColor color = m_symbolColor;
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.4f);
    Symbols::paintCircleIconSymbol(painter, circle, m_symbol, color);
}

void ToolbarCircleButton::paintSpinner(QPainter &painter, const QRectF &circle) const
{
    // The small indeterminate indicator: spokes fading behind the one that leads.
    const QColor base = Appearance::primaryLabelColor();
    const QPointF c = circle.center();
    const double outer = 6;
    const double inner = 3;
    for (int i = 0; i < spinnerSpokes; ++i) {
        const int age = (m_spinnerPhase - i + spinnerSpokes) % spinnerSpokes;
        QColor color = base;
        color.setAlphaF(float(1.0 - 0.8 * age / double(spinnerSpokes - 1)));
        const double angle = 2 * M_PI * i / spinnerSpokes - M_PI / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(c + dir * inner, c + dir * outer);
    }
}

// --- ResultOverlayToolbar ---

ResultOverlayToolbar::ResultOverlayToolbar(QWidget *parent)
    : QWidget(parent)
    , m_switch(new ToolbarCircleButton(this))
    , m_expand(new ToolbarCircleButton(this))
    , m_pin(new ToolbarCircleButton(this))
{
    m_switch->hide();
    m_expand->setSymbol(u"arrow.up.left.and.arrow.down.right"_s, Appearance::primaryLabelColor());
    m_pin->setSymbol(u"pin.fill"_s, Appearance::primaryLabelColor());
    layoutButtons();
}

int ResultOverlayToolbar::heightFor(bool offersProviderSwitch)
{
    const int buttons = offersProviderSwitch ? 3 : 2;
    return buttons * ToolbarCircleButton::diameter + (buttons - 1) * spacing + 2 * inset;
}

QSize ResultOverlayToolbar::sizeHint() const
{
    return QSize(toolbarWidth, heightFor(m_offersSwitch));
}

void ResultOverlayToolbar::setLook(const Look &look)
{
    const bool dark = Appearance::isDark();
    const QColor primary = Appearance::primaryLabelColor();
    if (m_shownLook == look && m_shownDark == dark && m_shownPrimary == primary)
        return;
    m_shownLook = look;
    m_shownDark = dark;
    m_shownPrimary = primary;
    for (ToolbarCircleButton *button : {m_switch, m_expand, m_pin})
        button->setDarkMaterial(dark);

    m_switch->setSymbol(u"arrow.triangle.2.circlepath"_s, ProviderLook::accentColor(look.shownProvider));
    m_switch->setSpinning(look.switchSpinning);
    m_switch->setEnabled(!look.switchInFlight);
    m_switch->setToolTip(ProviderLook::switchLabel(ProviderLook::alternate(look.shownProvider)));

    m_expand->setSymbol(look.isExpanded ? u"arrow.down.right.and.arrow.up.left"_s
                                        : u"arrow.up.left.and.arrow.down.right"_s,
                        primary);
    m_pin->setSymbol(u"pin.fill"_s, primary);
    m_pin->setEnabled(look.canPin);

    if (look.offersProviderSwitch != m_offersSwitch) {
        m_offersSwitch = look.offersProviderSwitch;
        m_switch->setVisible(m_offersSwitch);
        layoutButtons();
    }
    update();
}

void ResultOverlayToolbar::layoutButtons()
{
    int y = inset;
    const int x = (toolbarWidth - ToolbarCircleButton::diameter) / 2;
    for (ToolbarCircleButton *button : {m_switch, m_expand, m_pin}) {
        if (button == m_switch && !m_offersSwitch)
            continue;
        button->move(x, y);
        y += ToolbarCircleButton::diameter + spacing;
    }
    resize(sizeHint());
}

void ResultOverlayToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    Materials::fillPath(painter, background, Materials::Material::regular, Appearance::isDark());
}

void ResultOverlayToolbar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ResultOverlayToolbar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
