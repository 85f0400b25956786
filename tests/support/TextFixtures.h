#pragma once

// Pictures of text drawn with Noto Sans CJK SC, as a screen would show them, for the
// recognition tests and the benchmark. Needs a QGuiApplication.

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace TextFixtures {

struct Style {
    int pixelSize = 18;
    bool darkBackground = false; // light text on a dark ground
    int lineSpacing = 0;         // extra pixels between lines; 0 picks a natural gap
    int margin = 12;
};

QString fontFamily();
// Black on white (or white on near-black) lines, left aligned, in an image just large
// enough unless size is given.
QImage render(const QStringList &lines, const Style &style, QSize size = {});
// The top y (pixels) of each line as render() places it.
QList<int> lineTops(const QStringList &lines, const Style &style);

// Character error rate of recognised text against the truth, white space ignored.
double characterErrorRate(const QString &recognised, const QString &truth);

} // namespace TextFixtures
