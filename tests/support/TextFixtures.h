#pragma once

// Pictures of text drawn with Noto Sans CJK SC, as a screen would show them, for the
// recognition tests and the benchmark. Needs a QGuiApplication.

#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace TextFixtures {

struct Style {
    int pixelSize = 18;
    bool darkBackground = false; // light text on a dark ground
    int lineSpacing = 0; // extra pixels between lines; 0 picks a natural gap
    int margin = 12;
};

QString fontFamily();
// Black on white (or white on near-black) lines, left aligned, in an image just large
// enough unless size is given.
QImage render(const QStringList &lines, const Style &style, QSize size = {});
// The top y (pixels) of each line as render() places it.
QList<int> lineTops(const QStringList &lines, const Style &style);

// A picture built of rows, as screens show text: each row has its own size, fonts and
// colours, and one or more cells that stand apart as columns.
struct Row {
    QStringList cells;
    int pixelSize = 18;
    // Latin family first, then the CJK one; empty uses fontFamily().
    QStringList families;
    QColor foreground = QColor(0x10, 0x10, 0x10);
    // A band behind the row (a highlight, a banner); invalid leaves the picture's ground.
    QColor band;
    // Buttons: a ground of its own behind each cell, with its own ink; an invalid ground or a
    // missing entry leaves the cell on the row's ground.
    QList<QColor> cellGrounds;
    QList<QColor> cellInks;
};

struct Scene {
    QList<Row> rows;
    QColor ground = Qt::white;
    int margin = 12;
    QSize size; // empty: just large enough
    // A line of one pixel around the rows, halfway into the margin, as a popup menu or a list
    // has; the rows' bands stay inside it. Invalid: none.
    QColor frame;
};

QImage render(const Scene &scene);
// Pictures that hold no text: grain (every pixel a random colour, as a noisy photograph or a
// video frame shows) and a photograph (smooth gradients of colour under fine noise).
QImage grain(QSize size);
QImage photograph(QSize size);
// A toolbar selected with a little of the window around it: a row of flat grey buttons,
// `gap` pixels apart, each a small dark icon and a word, the buttons covering most of the
// picture. buttons: where each lies, in the order of words.
QImage toolbar(const QStringList &words, int gap, int pixelSize, QList<QRect> *buttons = nullptr);
// The true lines of a scene in reading order: row by row, cells left to right.
QStringList truthLines(const Scene &scene);

// Edits (insertions, deletions, substitutions) that turn recognised into truth, white
// space ignored.
int editDistance(const QString &recognised, const QString &truth);
// Characters of text, white space ignored.
int characterCount(const QString &text);
// Character error rate of recognised text against the truth, white space ignored.
double characterErrorRate(const QString &recognised, const QString &truth);

} // namespace TextFixtures

Q_DECLARE_METATYPE(TextFixtures::Scene)
