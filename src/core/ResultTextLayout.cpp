#include "core/ResultTextLayout.h"

#include "core/TextUnits.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace ResultTextLayout {

namespace {

// The marks after which a Chinese line may end early: ，。！？；：、
bool isBreakPunctuation(QChar c)
{
    switch (c.unicode()) {
    case u'，':
    case u'。':
    case u'！':
    case u'？':
    case u'；':
    case u'：':
    case u'、':
        return true;
    default:
        return false;
    }
}

const QString kEllipsis = u"…"_s;

bool isPinned(const ResultTextInputs &in)
{
    return in.host == ResultTextInputs::Host::pinnedCard;
}

// The pinned card is never expanded, whatever its inputs say.
bool expanded(const ResultTextInputs &in)
{
    return !isPinned(in) && in.isExpanded;
}

double logicalDpi(const QPaintDevice *device)
{
    if (device)
        return device->logicalDpiY();
    if (qGuiApp && qGuiApp->primaryScreen())
        return qGuiApp->primaryScreen()->logicalDotsPerInchY();
    return 96;
}

// The number of characters (grapheme clusters) of `text`, counted no further than `cap` + 1:
// the size rules look no further, and a long reply need not be walked to its end.
qsizetype graphemeCountUpTo(const QString &text, qsizetype cap)
{
    return TextUnits::GraphemeBoundaries(text).countUpTo(cap);
}

// What the compact block's rules read, worked out once: a long reply is walked once, not
// by each rule.
struct CompactText {
    bool chinese = false;
    QString formatted;
    // False when `formatted` is only the start of the formatted text, up to a line feed the
    // Chinese breaker put in.
    bool whole = true;
};

// The size rules count characters no further than this.
constexpr qsizetype kMostCountedCharacters = 42;

// ---- the Chinese breaker ----

// Breaks `text` as optimizedChineseBreaks does, stopping after the first line feed it puts in
// past `stopAfter` code units of the text (-1: never). The start it gives is that of the whole
// text's: each break depends only on what comes before it and on the character it ends.
CompactText chineseBreaks(const QString &text, double layoutWidth, qsizetype stopAfter)
{
    const double raw = std::isfinite(layoutWidth) ? std::trunc(layoutWidth / 20) : 0;
    const int lineLength = int(std::clamp(raw, 8.0, 18.0));
    const int punctuationThreshold = std::max(6, lineLength - 3);

    CompactText out{true, {}, true};
    const qsizetype expected = text.size() + text.size() / 8 + 1;
    out.formatted.reserve(stopAfter < 0 ? expected : std::min(expected, stopAfter + stopAfter / 4 + 64));
    // Lines are counted in scalars, but a break that falls due inside a user-perceived
    // character (a letter and its combining marks, an emoji sequence, a flag) waits for its
    // end: a line feed there would tear the character apart.
    TextUnits::GraphemeBoundaries graphemes(text);
    int count = 0;
    qsizetype breakAt = -1; // where the break that is due goes
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one scalar: count it once, after its second half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
        if (breakAt < 0 && ((isBreakPunctuation(c) && count >= punctuationThreshold) || count >= lineLength))
            breakAt = graphemes.atOrAfter(i + 1);
        if (breakAt >= 0 && i + 1 >= breakAt) {
            out.formatted += QStringView(text).sliced(copied, i + 1 - copied);
            out.formatted += u'\n';
            copied = i + 1;
            count = 0;
            breakAt = -1;
            if (stopAfter >= 0 && copied >= stopAfter && copied < text.size()) {
                out.whole = false;
                break;
            }
        }
    }
    if (out.whole)
        out.formatted += QStringView(text).sliced(copied);
    out.formatted.replace(u"\n\n"_s, u"\n"_s);
    return out;
}

// ---- fitting ----

struct RawLine {
    int start = 0;
    int length = 0;
    double height = 0;
    double ascent = 0;
};

struct RawLayout {
    std::vector<RawLine> lines;
    double height = 0;
};

// The most code units of one user-perceived character that are laid out. Writing in any
// script stacks far fewer marks on one character (Unicode's stream-safe form allows 30 in a
// row); the rest of a taller pile would reach past any line, and is cut.
constexpr qsizetype kLongestCharacter = 32;

// Characters that draw nothing and take no room; a run of one of them lays out as one does.
bool isWidthless(QChar c)
{
    switch (c.unicode()) {
    case 0x200B: // zero-width space
    case 0x2060: // word joiner
    case 0xFEFF: // zero-width no-break space
        return true;
    default:
        return false;
    }
}

// The start of a text as the line layouts take it: its line feeds made line separators, and
// a trailing one (the Chinese breaker's) dropped, since that break opens no line of its own.
// A block shows a few lines, so a long text is laid out only as far as a set number of its
// characters (`budget`), enough for a few lines more than the limit; lines that end well
// before the cut are those of the whole text.
// What takes no room is shortened where that changes no line, so that it neither spends the
// budget nor costs time: a run of spaces wider than the box at the smallest size
// (`overflowingSpaces` of them) hangs past its line's end, and breaks the line after it
// however long it is; a run of one zero-width character lays out as one of them does. A
// character is laid out with no more than kLongestCharacter code units of its marks, and one
// with more counts as cut.
class Excerpt
{
public:
    Excerpt(const QString &text, qsizetype budget, qsizetype overflowingSpaces)
        : m_ofEmptyText(text.isEmpty())
    {
        const qsizetype end = text.endsWith(u'\n') ? text.size() - 1 : text.size();
        // Even characters that each take room cost no more than this to lay out.
        const qsizetype mostCodeUnits = 4 * budget;
        TextUnits::GraphemeBoundaries graphemes(text);
        qsizetype at = 0;
        qsizetype units = 0;
        bool cut = false;
        while (at < end && units < budget && m_laid.size() < mostCodeUnits) {
            const QChar c = text.at(at);
            qsizetype next = at + 1;
            if (c == u' ' || isWidthless(c)) {
                while (next < end && text.at(next) == c)
                    ++next;
                const qsizetype kept = c == u' ' ? std::min(next - at, overflowingSpaces) : 1;
                m_laid.append(QString(kept, c));
                units += kept;
            } else {
                next = std::min(graphemes.atOrAfter(at + 1), end);
                qsizetype kept = std::min(next - at, kLongestCharacter);
                if (kept < next - at) {
                    // A surrogate pair is never cut in two.
                    if (text.at(at + kept - 1).isHighSurrogate())
                        --kept;
                    cut = true;
                }
                m_laid.append(QStringView(text).sliced(at, kept));
                ++units;
            }
            at = next;
        }
        m_reachesEnd = at >= end;
        m_whole = m_reachesEnd && !cut;
        m_laid.replace(u'\n', QChar::LineSeparator);
    }

    const QString &laid() const { return m_laid; }
    bool ofEmptyText() const { return m_ofEmptyText; }
    // Whether the layout of `laid()` is that of the whole text.
    bool isWhole() const { return m_whole; }
    // Whether the text was read to its end (a character may still have been cut).
    bool reachesEnd() const { return m_reachesEnd; }

private:
    bool m_ofEmptyText;
    QString m_laid;
    bool m_whole = false;
    bool m_reachesEnd = false;
};

RawLayout layoutLines(const QString &text, const QFont &f, double width, double lineSpacing,
                      const QPaintDevice *device)
{
    RawLayout out;
    QTextLayout layout(text, f, const_cast<QPaintDevice *>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(width, 1.0));
        out.lines.push_back({line.textStart(), line.textLength(), line.height(), line.ascent()});
    }
    layout.endLayout();
    for (std::size_t i = 0; i < out.lines.size(); ++i)
        out.height += out.lines[i].height + (i > 0 ? lineSpacing : 0);
    return out;
}

double minimumFontSize(const TextStyle &style)
{
    return style.fontSize * std::clamp(style.minimumScaleFactor, 0.01, 1.0);
}

// How many characters of a text are laid out in a box `width` wide.
qsizetype excerptBudget(const TextStyle &style, double width)
{
    // Enough lines to tell whether the text fits and to cut it: the limit, one more that
    // shows the text goes on, and two that keep the cut's own line breaking away from them.
    const std::size_t wantedLines = std::size_t(std::max(style.lineLimit, 1)) + 3;
    // No glyph of a text that shows is much narrower than a quarter of its size. The excerpt
    // is counted in characters of the text, not in width gained, so a reply of marks that take
    // no width (combining accents, zero-width spaces) costs no more than the card shows.
    const double perLine =
        std::isfinite(width) ? std::clamp(width / std::max(minimumFontSize(style), 1.0) * 4, 0.0, 1e6) : 1e6;
    return qsizetype(double(wantedLines) * (perLine + 16));
}

// How many spaces in a row are wider than a box `width` wide at the smallest size, and so
// at every size the fitting tries.
qsizetype overflowingSpaces(const TextStyle &style, double width, const QPaintDevice *device)
{
    const double space =
        QFontMetricsF(font(minimumFontSize(style), device), const_cast<QPaintDevice *>(device))
            .horizontalAdvance(u' ');
    if (!(space > 0))
        return excerptBudget(style, width);
    // Two more keep the rounding of advances from mattering.
    return qsizetype(std::isfinite(width) ? std::clamp(width / space, 0.0, 1e6) : 1e6) + 2;
}

Excerpt excerptOf(const QString &text, const TextStyle &style, double width, const QPaintDevice *device)
{
    return Excerpt(text, excerptBudget(style, width), overflowingSpaces(style, width, device));
}

// A text laid out only in part does not fit, however few lines its start takes.
bool fits(const RawLayout &layout, const Excerpt &excerpt, const TextStyle &style, const QSizeF &box)
{
    // Half a point of slack keeps rounding in the font metrics from costing a size step.
    return excerpt.isWhole() && int(layout.lines.size()) <= style.lineLimit
        && layout.height <= box.height() + 0.5;
}

QString chompLine(QString s)
{
    while (!s.isEmpty() && (s.back().isSpace() || s.back() == QChar::LineSeparator))
        s.chop(1);
    return s;
}

// The longest start of `head` (whole characters) that fits `width` together with "…".
QString elided(const QString &head, double width, const QFontMetricsF &fm)
{
    QList<int> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    for (int p = 0; p >= 0; p = finder.toNextBoundary())
        bounds.append(p);
    int lo = 0, hi = int(bounds.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(chompLine(head.left(bounds[mid])) + kEllipsis) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return chompLine(head.left(bounds.value(lo))) + kEllipsis;
}

// ---- shadow ----

struct Shadow {
    QColor color;
    double radius = 0;
    QPointF offset;
};

void drawLines(QPainter &p, const FittedText &fitted, const QPointF &origin, Qt::Alignment alignment)
{
    for (const FittedLine &line : fitted.lines) {
        const double x = (alignment & Qt::AlignHCenter) ? (fitted.size.width() - line.width) / 2 : 0;
        p.drawText(origin + QPointF(x, line.baseline), line.text);
    }
}

// The loops run over raw buffers: a page of positioned lines blurs many small images in
// every frame.
void boxBlurPass(int *a, int *scratch, int w, int h, int radius, bool horizontal)
{
    const int len = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    const int step = horizontal ? 1 : w;
    const int span = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        int *line = horizontal ? a + std::ptrdiff_t(l) * w : a + l;
        for (int i = 0; i < len; ++i)
            scratch[i] = line[std::ptrdiff_t(i) * step];
        int sum = 0;
        for (int i = 0; i <= radius && i < len; ++i)
            sum += scratch[i];
        for (int i = 0; i < len; ++i) {
            line[std::ptrdiff_t(i) * step] = sum / span;
            const int out = i - radius, in = i + radius + 1;
            if (in < len)
                sum += scratch[in];
            if (out >= 0)
                sum -= scratch[out];
        }
    }
}

void drawShadow(QPainter &painter, const FittedText &fitted, const QFont &f, const QPointF &origin,
                Qt::Alignment alignment, const Shadow &shadow)
{
    // A glow this soft loses nothing at one pixel per point, so high-density screens blur at
    // that scale and the result is stretched, which keeps their frames as cheap.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int margin = int(std::ceil(shadow.radius * 2));
    const QSizeF logical = fitted.size + QSizeF(2 * margin, 2 * margin);
    QImage image(logical.toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    const int dpm = qRound(logicalDpi(painter.device()) / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        ip.setRenderHint(QPainter::TextAntialiasing);
        ip.setFont(f);
        ip.setPen(Qt::black);
        drawLines(ip, fitted, QPointF(margin, margin), alignment);
    }
    const int w = image.width(), h = image.height();
    std::vector<int> buffer(std::size_t(w) * h + std::size_t(std::max(w, h)));
    int *alpha = buffer.data();
    int *scratch = alpha + std::ptrdiff_t(w) * h;
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int *out = alpha + std::ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x)
            out[x] = qAlpha(row[x]);
    }
    for (const int radius : shadowBoxRadii(shadow.radius)) {
        boxBlurPass(alpha, scratch, w, h, radius, true);
        boxBlurPass(alpha, scratch, w, h, radius, false);
    }
    const QRgb c = shadow.color.rgba();
    const int ca = qAlpha(c);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int *in = alpha + std::ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x)
            row[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), in[x] * ca / 255));
    }
    const QPointF topLeft = origin - QPointF(margin, margin) + shadow.offset;
    if (qFuzzyCompare(dpr, 1.0)) {
        painter.drawImage(topLeft, image);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(topLeft, QSizeF(image.size())), image);
    painter.restore();
}

void drawFitted(QPainter &painter, const FittedText &fitted, const QRectF &box, Qt::Alignment alignment,
                bool lightText, double shadowRadius)
{
    if (fitted.lines.isEmpty())
        return;
    const double x = (alignment & Qt::AlignHCenter) ? box.center().x() - fitted.size.width() / 2 : box.left();
    const QPointF origin(x, box.center().y() - fitted.size.height() / 2);
    const QFont f = font(fitted.fontSize, painter.device());
    drawShadow(painter, fitted, f, origin, alignment, {shadowColor(lightText), shadowRadius, QPointF(0, 1)});
    painter.save();
    painter.setFont(f);
    painter.setPen(textColor(lightText));
    drawLines(painter, fitted, origin, alignment);
    painter.restore();
}

} // namespace

// ---- inputs to text ----

QString displayText(const ResultTextInputs &in)
{
    if (isPinned(in))
        return in.showsTranslation ? in.translatedText : in.sourceText;
    if (in.translatedText.isEmpty())
        return in.sourceText.isEmpty() ? u"..."_s : in.sourceText;
    return in.showsTranslation ? in.translatedText : in.sourceText;
}

QList<OverlayTextSegment> displaySegments(const ResultTextInputs &in)
{
    if (in.showsTranslation && !in.translatedSegments.isEmpty())
        return in.translatedSegments;
    return in.sourceSegments;
}

bool usesPositionedLayout(const ResultTextInputs &in)
{
    return displaySegments(in).size() >= minimumPositionedLines
        && in.positionedTestWidth >= minimumPositionedTestWidth;
}

bool containsChineseText(const ResultTextInputs &in)
{
    return TextUnits::containsIdeograph(displayText(in));
}

namespace {

// `stopAfter`: the Chinese breaker may stop after that many code units of the text (-1: never).
CompactText compactText(const ResultTextInputs &in, qsizetype stopAfter = -1)
{
    const QString text = displayText(in);
    const bool chinese = TextUnits::containsIdeograph(text);
    if (chinese && !usesPositionedLayout(in) && !text.contains(u'\n'))
        return chineseBreaks(text, in.layoutSize.width(), stopAfter);
    return {chinese, text};
}

Qt::Alignment compactAlignment(const CompactText &compact)
{
    if (compact.chinese)
        return Qt::AlignLeft;
    return compact.formatted.contains(u'\n') ? Qt::AlignLeft : Qt::AlignHCenter;
}

double compactFontSize(const CompactText &compact, const ResultTextInputs &in)
{
    const qsizetype n = graphemeCountUpTo(compact.formatted, kMostCountedCharacters);
    const QSizeF size = in.layoutSize;
    const bool wide = size.height() * 2.6 < size.width();
    if (expanded(in)) {
        if (n <= 18)
            return 24;
        if (n > 42)
            return 18;
        return 21;
    }
    if (compact.chinese) {
        if (wide && n <= 18)
            return 23;
        if (n <= 12)
            return 21;
        if (n > 28)
            return 15;
        return 18;
    }
    if (wide && n <= 18)
        return 22;
    if (n <= 10)
        return 21;
    if (n <= 18)
        return 20;
    if (n > 36)
        return 14;
    return 17.5;
}

TextStyle compactStyle(const CompactText &compact, const ResultTextInputs &in)
{
    TextStyle style;
    style.fontSize = compactFontSize(compact, in);
    style.minimumScaleFactor = compact.chinese ? 0.72 : 0.5;
    style.lineLimit = expanded(in) ? 10 : 5;
    style.lineSpacing = compact.chinese ? 2 : 0;
    style.alignment = compactAlignment(compact);
    return style;
}

} // namespace

QString formattedDisplayText(const ResultTextInputs &in)
{
    return compactText(in).formatted;
}

QString optimizedChineseBreaks(const QString &text, double layoutWidth)
{
    return chineseBreaks(text, layoutWidth, -1).formatted;
}

Qt::Alignment compactTextAlignment(const ResultTextInputs &in)
{
    return compactAlignment(compactText(in));
}

double displayFontSize(const ResultTextInputs &in)
{
    return compactFontSize(compactText(in), in);
}

QRectF segmentFrame(const OverlayTextSegment &segment, const ResultTextInputs &in)
{
    const QRectF r = segment.rect;
    const double w = in.layoutSize.width(), h = in.layoutSize.height();
    return QRectF(10 + r.left() * std::max(w - 20, 1.0), 8 + r.top() * std::max(h - 16, 1.0),
                  std::max(r.width() * w, 36.0), std::max(r.height() * h * 1.1, 18.0));
}

double fontSize(const QRectF &frame, const QString &text, bool isExpanded)
{
    const qsizetype c = graphemeCountUpTo(text, 15);
    double size = frame.height() * (isExpanded ? 0.72 : 0.66);
    if (c >= 15)
        size -= 2.5;
    else if (c >= 9)
        size -= 1;
    return std::clamp(size, 12.0, isExpanded ? 28.0 : 22.0);
}

int segmentLineLimit(const OverlayTextSegment &segment)
{
    return graphemeCountUpTo(segment.text, 18) <= 18 ? 1 : 2;
}

QRectF positionedTextBox(const OverlayTextSegment &segment, const ResultTextInputs &in)
{
    const QRectF frame = segmentFrame(segment, in);
    const double room = in.layoutSize.width() - frame.left() - 10;
    const double width = std::max(32.0, room);
    const double height = std::max(frame.height(), 18.0);
    const QPointF centre(frame.left() + std::max(16.0, room) / 2, frame.center().y());
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

QMarginsF layerInsets(const ResultTextInputs &in)
{
    if (isPinned(in))
        return QMarginsF(14, 12, 14, 12);
    if (usesPositionedLayout(in))
        return QMarginsF(6, 6, 6, 6);
    if (in.isExpanded)
        return QMarginsF(18, 18, 18, 18);
    return QMarginsF(14, 12, 14, 12);
}

QColor textColor(bool lightText)
{
    return lightText ? QColor(Qt::white) : QColor(Qt::black);
}

QColor shadowColor(bool lightText)
{
    QColor c = lightText ? QColor(Qt::black) : QColor(Qt::white);
    c.setAlphaF(lightText ? 0.35f : 0.20f);
    return c;
}

std::array<int, 3> shadowBoxRadii(double blurRadius)
{
    // Box widths whose three passes add up to the variance of a Gaussian with sigma half the
    // blur radius; mixing two neighbouring odd widths keeps nearby radii apart, where one
    // width for all passes would round 3 pt and 4 pt alike.
    const double sigma = std::max(blurRadius, 0.0) / 2;
    constexpr int passes = 3;
    int lower = int(std::floor(std::sqrt(12 * sigma * sigma / passes + 1)));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double ideal = (12 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes)
        / (-4.0 * lower - 4);
    const int lowerPasses = std::clamp(int(std::lround(ideal)), 0, passes);
    std::array<int, 3> radii{};
    for (int i = 0; i < passes; ++i)
        radii[std::size_t(i)] = ((i < lowerPasses ? lower : upper) - 1) / 2;
    return radii;
}

QFont font(double size, const QPaintDevice *device)
{
    static const QString sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont f;
    f.setFamilies({sans, u"Noto Sans CJK SC"_s});
    f.setWeight(QFont::DemiBold);
    f.setPointSizeF(std::max(size, 1.0) * 72.0 / logicalDpi(device));
    return f;
}

TextStyle compactTextStyle(const ResultTextInputs &in)
{
    return compactStyle(compactText(in), in);
}

namespace {

FittedText fitExcerpt(const Excerpt &excerpt, const TextStyle &style, const QSizeF &box,
                      const QPaintDevice *device)
{
    FittedText result;
    result.fontSize = style.fontSize;
    const QString &laid = excerpt.laid();
    if (excerpt.ofEmptyText())
        return result;
    const double width = box.width();
    const double minimumSize = minimumFontSize(style);

    double size = style.fontSize;
    RawLayout layout = layoutLines(laid, font(size, device), width, style.lineSpacing, device);
    if (!fits(layout, excerpt, style, box)) {
        // The largest size between the minimum scale and the full size that fits.
        double lo = minimumSize;
        double hi = style.fontSize;
        RawLayout atLo = layoutLines(laid, font(lo, device), width, style.lineSpacing, device);
        if (fits(atLo, excerpt, style, box)) {
            for (int i = 0; i < 7 && hi - lo > 0.05; ++i) {
                const double mid = (lo + hi) / 2;
                RawLayout atMid = layoutLines(laid, font(mid, device), width, style.lineSpacing, device);
                if (fits(atMid, excerpt, style, box)) {
                    lo = mid;
                    atLo = std::move(atMid);
                } else {
                    hi = mid;
                }
            }
        }
        size = lo;
        layout = std::move(atLo);
    }
    result.fontSize = size;

    // Keep what fits the line limit and the box; always at least one line.
    int kept = 0;
    double bottom = 0;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const double next = bottom + (i > 0 ? style.lineSpacing : 0) + layout.lines[i].height;
        if (kept >= style.lineLimit || (kept > 0 && next > box.height() + 0.5))
            break;
        bottom = next;
        ++kept;
    }
    result.truncated = kept < int(layout.lines.size()) || !excerpt.isWhole();

    const QFontMetricsF fm(font(size, device), const_cast<QPaintDevice *>(device));
    double y = 0;
    for (int i = 0; i < kept; ++i) {
        const RawLine &raw = layout.lines[std::size_t(i)];
        QString lineText = chompLine(laid.mid(raw.start, raw.length));
        if (result.truncated && i == kept - 1) {
            // The excerpt runs at least two lines past this one, further than "…" can reach, or
            // is all of the text this line shows.
            QString head = laid.mid(raw.start);
            const qsizetype forced = head.indexOf(QChar::LineSeparator);
            if (forced >= 0)
                head.truncate(forced);
            lineText = elided(head, width, fm);
        }
        const double lineWidth = std::min(fm.horizontalAdvance(lineText), std::max(width, 0.0));
        result.lines.append({lineText, lineWidth, y, y + raw.ascent});
        result.size.setWidth(std::max(result.size.width(), lineWidth));
        y += raw.height + style.lineSpacing;
    }
    result.size.setHeight(y - style.lineSpacing);
    return result;
}

} // namespace

FittedText fitText(const QString &text, const TextStyle &style, const QSizeF &box, const QPaintDevice *device)
{
    return fitExcerpt(excerptOf(text, style, box.width(), device), style, box, device);
}

TextLayer layOutTextLayer(const QSizeF &frameSize, const ResultTextInputs &in, const QPaintDevice *device)
{
    TextLayer layer;
    layer.lightText = in.lightText;
    const QRectF content = QRectF(QPointF(0, 0), frameSize).marginsRemoved(layerInsets(in));
    if (usesPositionedLayout(in)) {
        const bool isExpanded = expanded(in);
        for (const OverlayTextSegment &segment : displaySegments(in)) {
            const QRectF box = positionedTextBox(segment, in).translated(content.topLeft());
            TextStyle style;
            style.fontSize = fontSize(segmentFrame(segment, in), segment.text, isExpanded);
            style.minimumScaleFactor = isExpanded ? 0.52 : 0.42;
            style.lineLimit = segmentLineLimit(segment);
            style.alignment = Qt::AlignLeft;
            layer.blocks.append({fitText(segment.text, style, box.size(), device), box, style.alignment,
                                 positionedShadowRadius});
        }
    } else {
        // A long Chinese reply is broken into lines only as far as the block can show. The
        // start the breaker gives stands for the whole when it holds every character the size
        // rules count and reaches past what the fitting lays out; else the whole is broken.
        const double width = std::isfinite(content.width()) ? std::clamp(content.width(), 0.0, 1e5) : 1e5;
        CompactText compact = compactText(in, 4096 + 16 * qsizetype(width));
        TextStyle style = compactStyle(compact, in);
        Excerpt excerpt = excerptOf(compact.formatted, style, content.width(), device);
        if (!compact.whole
            && (graphemeCountUpTo(compact.formatted, kMostCountedCharacters) <= kMostCountedCharacters
                || excerpt.reachesEnd())) {
            compact = compactText(in);
            style = compactStyle(compact, in);
            excerpt = excerptOf(compact.formatted, style, content.width(), device);
        }
        layer.blocks.append({fitExcerpt(excerpt, style, content.size(), device), content, style.alignment,
                             compactShadowRadius});
    }
    return layer;
}

namespace {

// Equal texts, without walking a long reply that both hold as one shared copy.
bool sameText(const QString &a, const QString &b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

bool sameSegments(const QList<OverlayTextSegment> &a, const QList<OverlayTextSegment> &b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

bool sameInputs(const ResultTextInputs &a, const ResultTextInputs &b)
{
    return a.host == b.host && a.showsTranslation == b.showsTranslation && a.isExpanded == b.isExpanded
        && a.lightText == b.lightText && a.layoutSize == b.layoutSize
        && a.positionedTestWidth == b.positionedTestWidth && sameText(a.sourceText, b.sourceText)
        && sameText(a.translatedText, b.translatedText) && sameSegments(a.sourceSegments, b.sourceSegments)
        && sameSegments(a.translatedSegments, b.translatedSegments);
}

} // namespace

const TextLayer &TextLayerCache::layer(const QSizeF &frameSize, const ResultTextInputs &in,
                                       const QPaintDevice *device)
{
    const double dpiX = device ? device->logicalDpiX() : logicalDpi(nullptr);
    const double dpiY = logicalDpi(device);
    if (!m_inputs || !sameInputs(*m_inputs, in) || m_frameSize != frameSize
        || m_dpi != std::pair(dpiX, dpiY)) {
        m_layer = layOutTextLayer(frameSize, in, device);
        m_inputs = in;
        m_frameSize = frameSize;
        m_dpi = {dpiX, dpiY};
    }
    return m_layer;
}

void paintTextLayer(QPainter &painter, const QRectF &frame, const TextLayer &layer)
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const LaidOutBlock &block : layer.blocks) {
        drawFitted(painter, block.fitted, block.box.translated(frame.topLeft()), block.alignment,
                   layer.lightText, block.shadowRadius);
    }
    painter.restore();
}

void paintTextLayer(QPainter &painter, const QRectF &frame, const ResultTextInputs &in)
{
    paintTextLayer(painter, frame, layOutTextLayer(frame.size(), in, painter.device()));
}

} // namespace ResultTextLayout
