#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

// Screen pictures are cut into horizontal bands of text before recognition: each band is
// read on its own, with its own contrast, polarity and enlargement, so a dark title above
// light text, or large type beside small, is read as well as either would be alone. A
// region of flat colour that stands out from the ground (a highlighted menu row, a coloured
// button, a dark band among light rows) is cut into bands of its own, read against its own
// colour, and left out of the picture around it, so that each line is in one band only.
// Where such regions cover most of the picture (a toolbar selected with a little of the
// window around it), the grey around them is the ground.
namespace TextBands {

// Rows of a picture, or of a region of it, that hold text.
struct Band {
    QRect area; // the ink of the band with a little room, in picture pixels
    int glyphHeight = 0; // rows of ink: about the text's pixel size
    // The band's own pixels (Format_Grayscale8, the size of area), the regions read apart
    // painted over with the ground around them.
    QImage picture;
    // The grey of the ground the text stands on; -1: the most common grey of the band.
    int ground = -1;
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

// A thin line of ink that stands this many rows tall in one column is no stroke of a glyph
// but a frame or a rule, which would join every row it passes into one band.
inline constexpr int ruleLength = 40;

// gray: Format_Grayscale8. The bands top to bottom.
QList<Band> find(const QImage &gray);
Prepared prepare(const Band &band, int targetHeight = targetGlyphHeight);
// Whether more of the band differs from its ground than lies on it. Text leaves most of its
// ground showing between its strokes; grain, a photograph or a solid icon does not.
bool mostlyInk(const Band &band);

} // namespace TextBands
