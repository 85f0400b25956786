#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// Quote marks and apostrophes the engine drops or mistypes. Beside Han characters the
// Latin font's ‘’“” are narrow marks high in the line; the engine often leaves them out,
// reads one as two (’ as ”), faces them the wrong way, or reads a curly apostrophe in a
// Latin word as "'" or "?". The ink tells what they are: a small mark high in the line
// with nothing above or below it is a quote mark, two side by side a double one, and the
// end that carries the weight of the ink says which way it faces (‘ like a 6, ’ like a 9).
namespace QuoteMarks {

// One character as the engine read it, and its box in the read image.
struct Symbol {
    QString text;
    QRect box;
};
using Word = QList<Symbol>;

// Mends the quote marks of one text line read from image (Format_Grayscale8, dark ink
// on white, as the engine saw it); line is the engine's box of the line. Returns whether
// anything changed; a word's text is then its symbols' texts joined, and a word may be
// left empty where it joined the one before.
bool mend(const QImage &image, const QRect &line, QList<Word> &words);

QString textOf(const Word &word);

} // namespace QuoteMarks
