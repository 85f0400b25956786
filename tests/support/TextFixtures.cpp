/*
 * Draws pictures of text, and of screens without text, with a known truth, and scores recognised
 * text against that truth. The line renderer and lineTops share one font and one line advance, so
 * the tops it reports are where it draws. The scene renderer measures every row first to fix
 * column widths and the picture size, then paints bands, buttons, text and frame with the same row
 * heights and gaps. The edit distance and error rate ignore white space and count Unicode code
 * points. grain and photograph use fixed seeds, so each call with the same size gives the same
 * pixels.
 */
#include "TextFixtures.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>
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
    // Full hinting snaps glyph outlines to the pixel grid, so text is crisper and easier to
    // recognise.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

int lineAdvance(const QFontMetrics &metrics, const Style &style)
{
    // Line height plus a gap: a font 24 px high gives 24 + 12 = 36 with lineSpacing 0, or 24 + 6 =
    // 30 with lineSpacing 6; a negative lineSpacing also takes the natural half-height gap.
    return metrics.height() + (style.lineSpacing > 0 ? style.lineSpacing : metrics.height() / 2);
}

QString withoutSpaces(const QString &text)
{
    QString out;
    for (QChar c : text) {
        // QChar::isSpace also matches tabs, newlines and other Unicode spaces, so line breaks
        // never count as characters.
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
    // The picture is the widest line plus a margin on each side; its height is both margins plus
    // one full advance per line, the last line's gap included.
    if (size.isEmpty()) {
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        size = QSize(width + 2 * style.margin,
                     2 * style.margin + int(lines.size()) * lineAdvance(metrics, style));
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

QImage grain(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    // A fixed seed makes every call give the same grain for the same size.
    std::mt19937 random(5);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = 0xff000000u | (random() & 0xffffffu);
    }
    return picture;
}

QImage toolbar(const QStringList &words, int gap, int pixelSize, QList<QRect> *buttons)
{
    constexpr int buttonWidth = 112;
    const int buttonHeight = pixelSize * 2 + 4;
    // Each button takes its width plus a gap, with one more gap at the end: three words, gap 10
    // and pixelSize 14 give 3 × 122 + 10 = 376 by 32 + 16 = 48 pixels, with 8 px above and below
    // the buttons.
    QImage picture(QSize(int(words.size()) * (buttonWidth + gap) + gap, buttonHeight + 16),
                   QImage::Format_RGB32);
    picture.fill(QColor(0xf2, 0xf2, 0xf2));
    QPainter painter(&picture);
    QFont font(fontFamily());
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QRect button(gap + int(i) * (buttonWidth + gap), 8, buttonWidth, buttonHeight);
        painter.fillRect(button, QColor(0xc4, 0xc4, 0xc4));
        // The icon is a dark 18 × 12 block 6 px in from the button's left edge and centred
        // vertically.
        painter.fillRect(QRect(button.left() + 6, button.center().y() - 6, 18, 12), QColor(0x30, 0x30, 0x30));
        painter.setPen(QColor(0x10, 0x10, 0x10));
        // The word starts 30 px in, 6 px past the icon's right edge.
        painter.drawText(button.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, words[i]);
        if (buttons)
            buttons->append(button);
    }
    return picture;
}

QImage photograph(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    std::mt19937 random(11);
    // Noise with a standard deviation of 10, clamped to 0..255, goes on each channel of the
    // gradient.
    std::normal_distribution<double> noise(0.0, 10.0);
    const auto channel = [&](double base) { return std::clamp(int(base + noise(random)), 0, 255); };
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        // u and v run from 0 up to just under 1 across the picture, so the gradients look the same
        // whatever the size.
        const double v = double(y) / size.height();
        for (int x = 0; x < size.width(); ++x) {
            const double u = double(x) / size.width();
            row[x] = qRgb(channel(120 + 90 * std::sin(3.0 * u + 1.5 * v)),
                          channel(110 + 80 * std::cos(2.0 * v - u)),
                          channel(100 + 70 * std::sin(4.0 * u * v + 0.5)));
        }
    }
    return picture;
}

int editDistance(const QString &recognised, const QString &truth)
{
    // toUcs4 makes a character outside the Basic Multilingual Plane count as one character, not
    // two UTF-16 units.
    const QList<uint> a = withoutSpaces(recognised).toUcs4();
    const QList<uint> b = withoutSpaces(truth).toUcs4();
    std::vector<int> previous(size_t(b.size()) + 1), current(size_t(b.size()) + 1);
    // Row zero: turning an empty prefix of recognised into the first j characters of truth takes j
    // insertions.
    for (size_t j = 0; j <= size_t(b.size()); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[size_t(j)] =
                std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
        }
        // After the swap, previous holds row i; once the loop ends it holds the last row. When
        // recognised is empty the loop never runs and the result is the length of truth.
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

int characterCount(const QString &text)
{
    return int(withoutSpaces(text).toUcs4().size());
}

double characterErrorRate(const QString &recognised, const QString &truth)
{
    const int total = characterCount(truth);
    if (total == 0)
        return characterCount(recognised) == 0 ? 0.0 : 1.0;
    // The rate can exceed 1 when extra characters are recognised: "xyzw" against "ab" is 4 edits
    // over 2, so 2.0.
    return double(editDistance(recognised, truth)) / double(total);
}

namespace {

QFont fontFor(const Row &row)
{
    QFont font;
    font.setFamilies(row.families.isEmpty() ? QStringList{fontFamily()} : row.families);
    font.setPixelSize(row.pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Rows are as tall as their font with a little air, so a band shows around its text.
int rowHeight(const QFontMetrics &metrics)
{
    // Integer division: a font 25 px high gives 25 + 8 = 33.
    return metrics.height() + metrics.height() / 3;
}

} // namespace

QStringList truthLines(const Scene &scene)
{
    QStringList lines;
    for (const Row &row : scene.rows)
        lines += row.cells;
    return lines;
}

QImage render(const Scene &scene)
{
    // Cells of a row stand in columns: each column is as wide as its widest cell plus a
    // gap that no reader would take for a space.
    QList<int> columnWidths;
    // The first pass measures only. Each row adds its height plus a third of its font's height,
    // the same step the drawing pass takes.
    int height = scene.margin;
    for (const Row &row : scene.rows) {
        const QFontMetrics metrics(fontFor(row));
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            // A cell 60 px wide at pixelSize 18 needs a column 60 + 90 = 150 px wide.
            const int width = metrics.horizontalAdvance(row.cells[i]) + 5 * row.pixelSize;
            // A row with more cells than any row before adds columns; each column takes the widest
            // cell that lands in it over all rows.
            if (columnWidths.size() <= i)
                columnWidths.append(0);
            columnWidths[i] = std::max(columnWidths[i], width);
        }
        height += rowHeight(metrics) + metrics.height() / 3;
    }
    QSize size = scene.size;
    if (size.isEmpty()) {
        int width = 2 * scene.margin;
        for (int w : columnWidths)
            width += w;
        // The width counts every column's gap, the last one's included; the height gets a bottom
        // margin to match the top.
        size = QSize(width, height + scene.margin);
    }

    QImage image(size, QImage::Format_RGB32);
    image.fill(scene.ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The frame sits halfway into the margin: with margin 12 it is inset 6 px on every side.
    const QRect frame(scene.margin / 2, scene.margin / 2, size.width() - 2 * (scene.margin / 2),
                      size.height() - 2 * (scene.margin / 2));
    int top = scene.margin;
    for (const Row &row : scene.rows) {
        const QFont font = fontFor(row);
        const QFontMetrics metrics(font);
        const int h = rowHeight(metrics);
        if (row.band.isValid()) {
            if (scene.frame.isValid())
                painter.fillRect(QRect(frame.left() + 1, top, frame.width() - 2, h), row.band);
            else
                painter.fillRect(QRect(0, top, size.width(), h), row.band);
        }
        painter.setFont(font);
        // Centres the font's height in the row's height, then adds the ascent, since drawText
        // takes the baseline.
        const int baseline = top + (h - metrics.height()) / 2 + metrics.ascent();
        int x = scene.margin;
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            // value() gives an invalid QColor for a missing entry, so a cell without a listed
            // ground is drawn without a button.
            const QColor ground = row.cellGrounds.value(i);
            if (ground.isValid()) {
                // A button: its ground reaches half a letter beyond the text on either side.
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                // The outline is a slightly darker shade of the button's own ground.
                painter.setPen(ground.darker(115));
                painter.setBrush(ground);
                // The half-pixel offsets put the 1 px antialiased outline on pixel centres; the
                // button reaches pixelSize / 2 beyond the text on each side.
                painter.drawRoundedRect(QRectF(x - row.pixelSize / 2 + 0.5, top + 0.5,
                                               metrics.horizontalAdvance(row.cells[i]) + row.pixelSize,
                                               h - 1),
                                        3, 3);
                // Restoring drops the antialiasing, pen and brush, so the text and later rows are
                // drawn as before.
                painter.restore();
            }
            painter.setPen(row.cellInks.value(i, row.foreground));
            painter.drawText(x, baseline, row.cells[i]);
            // Moving by the column width, not the text width, keeps cells lined up across rows.
            x += columnWidths[i];
        }
        top += h + metrics.height() / 3;
    }
    if (scene.frame.isValid()) {
        painter.setPen(scene.frame);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and taller than the one given, so
        // shrinking it by one keeps the line inside the frame.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    return image;
}

} // namespace TextFixtures
