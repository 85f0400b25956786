#pragma once

#include "platform/TextBands.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

struct RecognitionEngine;

// How one band of a picture is read: the engine's lines split where words stand far apart,
// doubtful words read again by the single-language models, and the band read once more at
// another size where the first reading came back doubtful or empty.
namespace BandReading {

// A piece of recognised text, its box in picture pixels (origin top-left) and how sure
// the engine was of its words (their mean confidence, 0 to 100).
struct Piece {
    QString text;
    QRectF box;
    float confidence = 0;
    float weakestWord = 100;
    int line = 0; // the engine's text line the piece came from, counted within its band
    // The mixed model's own confidence, before any word of it was read again: a piece it
    // made noise of may hold only the glyphs it placed in words, and stays doubtful.
    float pageConfidence = 0;
};

// The pieces of text of the band, cut from its picture, in reading order.
QList<Piece> read(RecognitionEngine &engine, const TextBands::Band &band);

} // namespace BandReading
