#pragma once

#include "platform/QuoteMarks.h"

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace tesseract {
class TessBaseAPI;
} // namespace tesseract

// The text lines the engine has just recognised, as both the reading of a band and the
// reading of a line again take them: one walk over the engine's lines, words and symbols.
namespace TesseractLines {

struct Word {
    QString text; // trimmed; empty where the engine found no text
    std::optional<QRect> box; // none where the engine gave the word no box
    float confidence = 0;
    QuoteMarks::Word symbols;
};

struct Line {
    // The engine's box: just the ink of the line; quote marks are measured in it.
    QRect ink;
    // The row the line stands on, from its ascenders to its descenders, as a reader
    // measures a line: "Read this book" has no descender, yet its line is as tall as one
    // that has. Text laid over the line is sized from this height.
    QRect row;
    QList<Word> words;
};

// The lines of what api has just recognised, in the engine's order; empty lines and
// lines without a box left out.
QList<Line> read(tesseract::TessBaseAPI &api);

} // namespace TesseractLines
