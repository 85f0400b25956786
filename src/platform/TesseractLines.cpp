/*
 * Turns the engine's latest recognition into Line records by walking one ResultIterator over text
 * lines and, within each line, over its words. It copies each word's text, box, confidence and
 * per-symbol boxes. The engine's boxes end one past their last pixel, and boxOf converts them to
 * inclusive QRects. Symbols are read on a copy of the iterator, so the word walk is never moved.
 */
#include "platform/TesseractLines.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace TesseractLines {

namespace {

QRect boxOf(int left, int top, int right, int bottom)
{
    // QRect's corner constructor is inclusive, hence the −1: engine box (10, 5, 20, 15) becomes a
    // 10×10 rectangle.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QString textOf(const tesseract::LTRResultIterator &it, tesseract::PageIteratorLevel level)
{
    // The caller owns the new[]-allocated text, and unique_ptr<char[]> frees it with delete[]. No
    // text gives a null QString.
    std::unique_ptr<char[]> text(it.GetUTF8Text(level));
    return text ? QString::fromUtf8(text.get()) : QString();
}

// The symbols of the word the iterator stands on; the iterator is left where it was.
QuoteMarks::Word symbolsOf(const tesseract::LTRResultIterator &word)
{
    QuoteMarks::Word symbols;
    tesseract::LTRResultIterator it(word);
    // The walk stops at the word's final symbol, so Next never steps into the following word.
    do {
        std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_SYMBOL));
        int left = 0, top = 0, right = 0, bottom = 0;
        // continue in a do-while jumps to the condition, so a symbol without text or box is
        // skipped while the walk still advances.
        if (!text || !it.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
            continue;
        symbols.append({QString::fromUtf8(text.get()), boxOf(left, top, right, bottom)});
    } while (!it.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL)
             && it.Next(tesseract::RIL_SYMBOL));
    return symbols;
}

// The line's box grown to the full height of its row.
QRect rowOf(const tesseract::ResultIterator &it, int left, int top, int right, int bottom)
{
    int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    if (it.Baseline(tesseract::RIL_TEXTLINE, &bx1, &by1, &bx2, &by2)) {
        float rowHeight = 0, descenders = 0, ascenders = 0;
        it.RowAttributes(&rowHeight, &descenders, &ascenders);
        const double baseline = (by1 + by2) / 2.0;
        // Row attributes are used only when positive and under four times the ink height, and the
        // box only ever grows. Descenders are negative below the baseline. For example, baseline
        // 100, row 30, descenders −7 and ink 75..100 give top 70 and bottom 107.
        if (rowHeight > 0 && rowHeight < 4.0 * (bottom - top)) {
            top = std::min(top, int(std::floor(baseline - rowHeight)));
            bottom = std::max(bottom, int(std::ceil(baseline - std::min(descenders, 0.0f))));
        }
    }
    return boxOf(left, top, right, bottom);
}

} // namespace

QList<Line> read(tesseract::TessBaseAPI &api)
{
    QList<Line> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return lines;
    do {
        // continue goes on to Next(RIL_TEXTLINE), dropping the empty line.
        if (it->Empty(tesseract::RIL_TEXTLINE))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
            continue;
        Line line{boxOf(left, top, right, bottom), rowOf(*it, left, top, right, bottom), {}};
        // The inner walk ends on the line's last word, so the outer Next(RIL_TEXTLINE) starts the
        // next line.
        do {
            Word word;
            word.text = textOf(*it, tesseract::RIL_WORD).trimmed();
            int wl = 0, wt = 0, wr = 0, wb = 0;
            if (it->BoundingBox(tesseract::RIL_WORD, &wl, &wt, &wr, &wb))
                word.box = boxOf(wl, wt, wr, wb);
            word.confidence = it->Confidence(tesseract::RIL_WORD);
            word.symbols = symbolsOf(*it);
            line.words.append(std::move(word));
        } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD)
                 && it->Next(tesseract::RIL_WORD));
        lines.append(std::move(line));
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

} // namespace TesseractLines
