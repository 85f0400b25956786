#include "TextFixtures.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace TextFixtures {

QString fontFamily()
{
    return u"Noto Sans CJK SC"_s;
}

namespace {

QFont fontFor(const Style &style)
{
    QFont font(fontFamily());
    font.setPixelSize(style.pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

int lineAdvance(const QFontMetrics &metrics, const Style &style)
{
    return metrics.height() + (style.lineSpacing > 0 ? style.lineSpacing : metrics.height() / 2);
}

QString withoutSpaces(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

} // namespace

QList<int> lineTops(const QStringList &lines, const Style &style)
{
    const QFontMetrics metrics(fontFor(style));
    QList<int> tops;
    for (int i = 0; i < lines.size(); ++i)
        tops.append(style.margin + i * lineAdvance(metrics, style));
    return tops;
}

QImage render(const QStringList &lines, const Style &style, QSize size)
{
    const QFont font = fontFor(style);
    const QFontMetrics metrics(font);
    if (size.isEmpty()) {
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        size = QSize(width + 2 * style.margin, 2 * style.margin + int(lines.size()) * lineAdvance(metrics, style));
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(style.darkBackground ? QColor(0x1e, 0x1e, 0x22) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(style.darkBackground ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
    const QList<int> tops = lineTops(lines, style);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(style.margin, tops[i] + metrics.ascent(), lines[i]);
    return image;
}

double characterErrorRate(const QString &recognised, const QString &truth)
{
    const QList<uint> a = withoutSpaces(recognised).toUcs4();
    const QList<uint> b = withoutSpaces(truth).toUcs4();
    if (b.isEmpty())
        return a.isEmpty() ? 0.0 : 1.0;
    std::vector<int> previous(size_t(b.size()) + 1), current(size_t(b.size()) + 1);
    for (size_t j = 0; j <= size_t(b.size()); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return double(previous[size_t(b.size())]) / double(b.size());
}

} // namespace TextFixtures
