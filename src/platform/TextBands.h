#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

// Screen pictures are cut into horizontal bands of text before recognition: each band is
// read on its own, with its own contrast, polarity and enlargement, so a dark title above
// light text, or large type beside small, is read as well as either would be alone.
namespace TextBands {

// Rows of a picture that hold text, top to bottom.
struct Band {
    QRect area; // the ink of the band with a little room, in picture pixels
    int glyphHeight; // rows of ink: about the text's pixel size
};

// A band as the engine reads it best: dark text on a white ground at full contrast,
// scaled so its glyphs stand about targetGlyphHeight pixels tall, with a white margin.
struct Prepared {
    QImage image; // Format_Grayscale8
    double scale = 1.0;
    int margin = 0;
    QPoint origin; // top-left of the band in the picture

    // A rectangle of the prepared image in picture pixels.
    QRectF toPicture(const QRect &box) const;
};

// Pixels that differ from their row's ground by more than this count as ink.
inline constexpr int inkContrast = 40;
// Glyphs smaller than this are enlarged to it; larger ones are left as they are.
inline constexpr int targetGlyphHeight = 36;

// gray: Format_Grayscale8.
QList<Band> find(const QImage &gray);
Prepared prepare(const QImage &gray, const Band &band, int targetHeight = targetGlyphHeight);

} // namespace TextBands
