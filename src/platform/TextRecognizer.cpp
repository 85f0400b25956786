#include "platform/TextRecognizer.h"

#include "core/TextUnits.h"
#include "platform/Clock.h"
#include "platform/QuoteMarks.h"
#include "platform/TextBands.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QCoreApplication>
#include <QImageReader>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Engines in the pool. Each holds two models of about 40 MB; two keep the application
// within 250 MB and still read the lines of a selection two at a time.
constexpr int defaultEngineCount = 2;

using TextUnits::containsIdeograph;
using TextUnits::isChinese;
using TextUnits::isCjkPunctuation;
using TextUnits::isIdeograph;

// The Chinese model reads a full-width mark after a Han character as its ASCII look-alike.
char32_t fullWidthAfterHan(char32_t c)
{
    switch (c) {
    case U',':
        return 0xFF0C;
    case U':':
        return 0xFF1A;
    case U';':
        return 0xFF1B;
    case U'!':
        return 0xFF01;
    case U'?':
        return 0xFF1F;
    default:
        return 0;
    }
}

bool isSpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == 0x3000;
}

// Marks Chinese shares with Latin text; beside a Han character they take no space.
bool isSharedMark(char32_t c)
{
    return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D || c == 0x2026;
}

bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// The nearest character that is no space, from index `from` (excluded) in steps of
// `step`; 0 when there is none.
char32_t neighbourOf(const QList<uint> &cps, qsizetype from, qsizetype step)
{
    for (qsizetype k = from + step; k >= 0 && k < cps.size(); k += step) {
        if (!isSpace(cps[k]))
            return cps[k];
    }
    return 0;
}

// The engine now and then reads a parenthesis as the angle bracket of its side ("（" as
// "〈"). An angle bracket whose partner is a parenthesis, with no angle bracket between
// them, is a parenthesis; the spacing pass then makes it full-width beside Chinese.
void matchAngleBrackets(QList<uint> &cps)
{
    const auto isOpening = [](char32_t c) { return c == U'(' || c == 0xFF08; };
    const auto isClosing = [](char32_t c) { return c == U')' || c == 0xFF09; };
    const auto isAngle = [](char32_t c) { return c == 0x3008 || c == 0x3009; };
    for (qsizetype k = 0; k < cps.size(); ++k) {
        const qsizetype step = cps[k] == 0x3008 ? 1 : cps[k] == 0x3009 ? -1 : 0;
        if (step == 0)
            continue;
        for (qsizetype j = k + step; j >= 0 && j < cps.size() && !isAngle(cps[j]); j += step) {
            if (step > 0 ? isClosing(cps[j]) : isOpening(cps[j])) {
                cps[k] = step > 0 ? U'(' : U')';
                break;
            }
        }
    }
}

// A gap between two words wider than this many line heights separates two pieces of text.
constexpr double columnGap = 2.0;

std::unique_ptr<tesseract::TessBaseAPI> startedApi(const char *language, tesseract::PageSegMode mode)
{
    const std::vector<std::string> names{"tessedit_do_invert"};
    const std::vector<std::string> values{"0"};
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, language, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    api->SetPageSegMode(mode);
    return api;
}

void end(std::unique_ptr<tesseract::TessBaseAPI> &api)
{
    if (api)
        api->End();
    api.reset();
}

// The Chinese model alone, for the few words the page read as doubtful Latin. Each model
// costs tens of megabytes, so the engines share this one.
struct SharedChinese {
    std::mutex mutex;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    ~SharedChinese() { end(api); }
};

// One engine of the pool: the Chinese and English model for the page, and the English one
// alone for lines without Chinese.
struct Engine {
    std::unique_ptr<tesseract::TessBaseAPI> mixed;
    std::unique_ptr<tesseract::TessBaseAPI> latin;
    SharedChinese *chinese = nullptr;

    ~Engine()
    {
        end(mixed);
        end(latin);
    }

    bool start(tesseract::PageSegMode mode)
    {
        // The models load side by side: a selection made after the engines were let go
        // waits for the slowest model alone.
        std::thread latinLoad([this] { latin = startedApi("eng", tesseract::PSM_SINGLE_LINE); });
        mixed = startedApi("chi_sim+eng", mode);
        latinLoad.join();
        return mixed != nullptr;
    }
};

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

// Reads one line of the image again with a single-language engine; the reading and the
// engine's confidence in it (0 to 100). A word is read without room at its sides, where
// the neighbouring word's edge would pass for a stroke of punctuation.
enum class Room { line, word };
std::pair<QString, int> reread(tesseract::TessBaseAPI *api, const QImage &image, int resolution,
                               const QRect &line, Room room = Room::line)
{
    if (!api)
        return {};
    const int side = room == Room::line ? line.height() / 3 : 1;
    const QRect area =
        line.adjusted(-side, -line.height() / 3, side, line.height() / 3).intersected(image.rect());
    api->SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api->SetSourceResolution(resolution);
    api->SetRectangle(area.x(), area.y(), area.width(), area.height());
    std::unique_ptr<char[]> text(api->GetUTF8Text());
    const int confidence = api->MeanTextConf();
    QString reading = text ? QString::fromUtf8(text.get()).simplified() : QString();
    if (room == Room::line) {
        if (QString mended = QuoteMarks::mendedReading(*api, image); !mended.isNull())
            reading = std::move(mended);
    }
    api->Clear();
    return {reading, confidence};
}

// The mixed model sometimes takes a few Chinese characters for Latin letters ("用户名"
// comes out as "ARPA", "下载" as "F#"), always with little confidence. Such a word is
// read again by the Chinese model alone, and its reading wins when it is Chinese and
// clearly surer.
constexpr float doubtfulLatinWord = 80.0f;
constexpr int sureChineseReading = 70;
// Among Chinese words a Latin one is itself doubtful: large glyphs taken for letters
// ("，约" read as ", 4", （可选） as "(TR)") come with fair confidence. There it is checked
// at this confidence, and the Chinese reading needs only to be the surer one.
constexpr float doubtfulLatinWordAmongChinese = 90.0f;

struct Word {
    QString text;
    QRect box;
    float confidence = 0;
};

// The word as the page read it, or the Chinese model's reading with that model's
// confidence: a piece is as sure as the readings it is made of, so that a second reading
// of the band is weighed against what this one will show.
Word checkedWord(Engine &engine, const QImage &image, int resolution, const Word &word, bool amongChinese)
{
    if (word.confidence >= (amongChinese ? doubtfulLatinWordAmongChinese : doubtfulLatinWord)
        || containsIdeograph(word.text) || !engine.chinese)
        return word;
    std::lock_guard lock(engine.chinese->mutex);
    const auto [chinese, chineseConfidence] =
        reread(engine.chinese->api.get(), image, resolution, word.box, Room::word);
    const float margin = amongChinese ? 0.0f : 5.0f;
    if (containsIdeograph(chinese) && chineseConfidence >= sureChineseReading
        && chineseConfidence > word.confidence + margin)
        return {TextRecognizer::correctedSpacing(chinese), word.box, float(chineseConfidence)};
    return word;
}

// Among Chinese the mixed model now and then gives a Latin word a small first letter where
// the glyph is a capital of the same shape ("command" for "Command"). The English model
// alone tells the two sizes apart: when it reads the same letters, its case stands.
Word checkedCase(Engine &engine, const QImage &image, int resolution, const Word &word)
{
    static const QString sameShapeInBothCases = u"cosvwxz"_s;
    if (word.text.isEmpty() || !sameShapeInBothCases.contains(word.text.front()))
        return word;
    const QString latin = reread(engine.latin.get(), image, resolution, word.box, Room::word).first;
    if (latin != word.text && latin.compare(word.text, Qt::CaseInsensitive) == 0)
        return {latin, word.box, word.confidence};
    return word;
}

// Language correction of a piece the mixed model read. Spacing goes first, so that the
// marks it widens after Chinese ("价格:" → "价格：") show the punctuation pass where
// Chinese stands; then once more for the spaces beside the marks that pass restored.
QString corrected(const QString &raw)
{
    return TextRecognizer::correctedSpacing(
        TextRecognizer::correctedPunctuation(TextRecognizer::correctedSpacing(raw)));
}

// The text lines of one band, split where words stand far apart.
enum class Layout { asConfigured, singleLine };
QList<Piece> readBand(Engine &engine, const TextBands::Prepared &band, Layout layout = Layout::asConfigured)
{
    QList<Piece> pieces;
    tesseract::TessBaseAPI &api = *engine.mixed;
    const QImage &image = band.image;
    // The band was scaled from a screen's 96 dots per inch.
    const int resolution = int(std::lround(96 * band.scale));
    const tesseract::PageSegMode configured = api.GetPageSegMode();
    if (layout == Layout::singleLine)
        api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api.SetSourceResolution(resolution);
    const bool recognised = api.Recognize(nullptr) == 0;
    api.SetPageSegMode(configured);
    if (!recognised) {
        api.Clear();
        return pieces;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    int lineIndex = -1;
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_TEXTLINE))
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            // The engine's box holds just the ink of the line; quote marks are measured in it.
            const QRect ink(QPoint(left, top), QPoint(right - 1, bottom - 1));
            // A line's box spans the row's full height (ascenders above the baseline,
            // descenders below), as a reader measures a line, not just the ink of its
            // glyphs: "Read this book" has no descender, yet its line is as tall as one
            // that has. Text laid over the line is sized from this height.
            int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
            if (it->Baseline(tesseract::RIL_TEXTLINE, &bx1, &by1, &bx2, &by2)) {
                float rowHeight = 0, descenders = 0, ascenders = 0;
                it->RowAttributes(&rowHeight, &descenders, &ascenders);
                const double baseline = (by1 + by2) / 2.0;
                if (rowHeight > 0 && rowHeight < 4.0 * (bottom - top)) {
                    top = std::min(top, int(std::floor(baseline - rowHeight)));
                    bottom = std::max(bottom, int(std::ceil(baseline - std::min(descenders, 0.0f))));
                }
            }
            const QRect line(QPoint(left, top), QPoint(right - 1, bottom - 1));
            ++lineIndex;

            // Words far apart on one line (table columns, a menu bar) are separate pieces
            // of text, as a reader sees them; each becomes a line of its own.
            struct Part {
                QList<Word> words;
                QRect box;
            };
            QList<Word> words;
            QList<QuoteMarks::Word> symbols;
            do {
                std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
                QString text = word ? QString::fromUtf8(word.get()).trimmed() : QString();
                int wl = 0, wt = 0, wr = 0, wb = 0;
                if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_WORD, &wl, &wt, &wr, &wb))
                    continue;
                words.append({text, QRect(QPoint(wl, line.top()), QPoint(wr - 1, line.bottom())),
                              it->Confidence(tesseract::RIL_WORD)});
                symbols.append(QuoteMarks::symbolsOf(*it));
            } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD)
                     && it->Next(tesseract::RIL_WORD));
            if (QuoteMarks::mend(image, ink, symbols)) {
                for (qsizetype w = 0; w < words.size(); ++w)
                    words[w].text = QuoteMarks::textOf(symbols[w]);
            }

            QList<Part> parts;
            for (const Word &word : std::as_const(words)) {
                if (word.text.isEmpty()) { // joined to the word before
                    if (!parts.isEmpty())
                        parts.last().box |= word.box;
                    continue;
                }
                if (parts.isEmpty() || word.box.left() - parts.last().box.right() > columnGap * line.height())
                    parts.append({{}, word.box});
                parts.last().words.append(word);
                parts.last().box |= word.box;
            }

            for (const Part &part : parts) {
                const bool amongChinese =
                    std::any_of(part.words.cbegin(), part.words.cend(),
                                [](const Word &w) { return containsIdeograph(w.text); });
                QStringList texts;
                float sum = 0;
                float pageSum = 0;
                float weakest = 100;
                for (const Word &read : part.words) {
                    pageSum += read.confidence;
                    weakest = std::min(weakest, read.confidence);
                    Word checked = checkedWord(engine, image, resolution, read, amongChinese);
                    if (amongChinese && !containsIdeograph(checked.text))
                        checked = checkedCase(engine, image, resolution, checked);
                    texts.append(checked.text);
                    sum += checked.confidence;
                }
                // The Chinese model often leaves out the space between two Latin words
                // but still keeps the words apart: the piece is built from its words, and
                // the correction takes out the spaces that do not belong in Chinese.
                QString text = corrected(texts.join(u' '));
                // The Chinese model runs Latin words together ("Openthe settings"), the
                // English one does not: a piece without Chinese is read again by it. Its
                // reading stands unless it is far less sure than the piece ("Super+2" came
                // back "Supert+2" with a quarter of the confidence).
                if (!containsIdeograph(text)) {
                    const auto [latin, latinConfidence] =
                        reread(engine.latin.get(), image, resolution, part.box);
                    if (!latin.isEmpty() && 2.0f * float(latinConfidence) >= sum / float(texts.size()))
                        text = latin;
                }
                pieces.append({text, band.toPicture(part.box), sum / float(texts.size()), weakest, lineIndex,
                               pageSum / float(texts.size())});
            }
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return pieces;
}

// Below this mean confidence a piece is more likely noise the engine made of glyphs it
// could not read than text: small Kai glyphs enlarged threefold come out as "fk & 1a]".
constexpr float doubtfulPiece = 60.0f;
// A Chinese word read with less confidence than this is often one character taken for a
// look-alike (试 read as 斌, 午 as 年, 图 as 国) in a line read well otherwise; another
// enlargement often reads it right, and is then surer of the whole line.
constexpr float doubtfulChineseWord = 65.0f;

// The glyph height a band is enlarged to when the first reading made little of it: a
// different enlargement gives the engine different strokes to work with.
int secondTargetHeight(int glyphHeight)
{
    if (glyphHeight < TextBands::targetGlyphHeight * 5 / 6)
        return TextBands::targetGlyphHeight * 2 / 3;
    return glyphHeight * 3 / 2;
}

float meanConfidence(const QList<Piece> &pieces)
{
    float sum = 0;
    for (const Piece &piece : pieces)
        sum += piece.confidence;
    return pieces.isEmpty() ? 0.0f : sum / float(pieces.size());
}

// The block layout now and then cuts one row of text into several lines that stand side
// by side, a word or a few letters each ("请在 | Se | ttings | 中 | 开 | 启"): two pieces of
// different lines that share most of their height lie on one row.
bool cutIntoSideBySideLines(const QList<Piece> &pieces)
{
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        for (qsizetype j = i + 1; j < pieces.size(); ++j) {
            const QRectF &a = pieces[i].box;
            const QRectF &b = pieces[j].box;
            const double shared = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            if (pieces[i].line != pieces[j].line && 2 * shared > std::min(a.height(), b.height()))
                return true;
        }
    }
    return false;
}

// Reads a band, and reads it again when a piece came back doubtful or nothing came back
// from a band that holds ink: a line the engine turned to noise or dropped would leave
// part of the selection silently untranslated. A doubtful piece (noise, or a Chinese word
// the engine hardly believed) is read again at another enlargement and the surer reading
// wins. A band that came back empty is read again as the single line it is, at the
// screen's own size: enlarged, "正在下载……" is dropped whole in either layout.
QList<Piece> readBandTwice(Engine &engine, const QImage &gray, const TextBands::Band &band)
{
    const TextBands::Prepared prepared = TextBands::prepare(gray, band);
    QList<Piece> first = readBand(engine, prepared);
    if (cutIntoSideBySideLines(first)) {
        // Read as the one line it is, the row keeps its words together; the surer reading wins.
        QList<Piece> asOneLine = readBand(engine, prepared, Layout::singleLine);
        if (!asOneLine.isEmpty() && meanConfidence(asOneLine) > meanConfidence(first))
            first = std::move(asOneLine);
    }
    const auto noise = [](const Piece &piece) { return piece.confidence < doubtfulPiece; };
    // A word read again is kept only when surer, so a piece is never less sure than the
    // page's own reading of it: the page's confidence tells noise.
    const auto doubtful = [](const Piece &piece) {
        return piece.pageConfidence < doubtfulPiece
            || (piece.weakestWord < doubtfulChineseWord && containsIdeograph(piece.text));
    };
    if (!first.isEmpty() && std::none_of(first.cbegin(), first.cend(), doubtful))
        return first;
    const QList<Piece> second = first.isEmpty()
        ? readBand(engine, TextBands::prepare(gray, band, band.glyphHeight), Layout::singleLine)
        : readBand(engine, TextBands::prepare(gray, band, secondTargetHeight(band.glyphHeight)));
    if (first.isEmpty()) {
        QList<Piece> sure;
        std::copy_if(second.cbegin(), second.cend(), std::back_inserter(sure),
                     [&](const Piece &p) { return !noise(p); });
        // Beside sure pieces a doubtful one is likely noise made of stray ink; but a band
        // the engine read is never dropped whole for doubt: it keeps its surest piece.
        if (sure.isEmpty() && !second.isEmpty())
            sure.append(*std::max_element(second.cbegin(), second.cend(), [](const Piece &a, const Piece &b) {
                return a.confidence < b.confidence;
            }));
        return sure;
    }
    QList<Piece> pieces;
    for (const Piece &piece : std::as_const(first)) {
        if (!doubtful(piece)) {
            pieces.append(piece);
            continue;
        }
        // The second reading's pieces over this one: more than half of the narrower of
        // the two lies in both.
        QList<Piece> over;
        for (Piece other : second) {
            const double shared =
                std::min(piece.box.right(), other.box.right()) - std::max(piece.box.left(), other.box.left());
            if (2 * shared <= std::min(piece.box.width(), other.box.width()))
                continue;
            // Both readings measure the same row; its other pieces were measured at the
            // first enlargement, so the row keeps that height and stays level with them.
            other.box.setTop(piece.box.top());
            other.box.setBottom(piece.box.bottom());
            over.append(other);
        }
        if (!over.isEmpty() && meanConfidence(over) > piece.confidence)
            pieces += over;
        else
            pieces.append(piece);
    }
    return pieces;
}

tesseract::PageSegMode pageSegMode(TesseractTextRecognizer::PageSegmentation mode)
{
    switch (mode) {
    case TesseractTextRecognizer::PageSegmentation::automatic:
        return tesseract::PSM_AUTO;
    case TesseractTextRecognizer::PageSegmentation::sparseText:
        return tesseract::PSM_SPARSE_TEXT;
    case TesseractTextRecognizer::PageSegmentation::singleBlock:
        break;
    }
    return tesseract::PSM_SINGLE_BLOCK;
}

} // namespace

QString TextRecognizer::correctedSpacing(const QString &line)
{
    QList<uint> cps = line.toUcs4();
    matchAngleBrackets(cps);
    // Parentheses around Chinese are full-width ones the model read as ASCII.
    for (qsizetype k = 0; k < cps.size(); ++k) {
        if (cps[k] == U'(' && isIdeograph(neighbourOf(cps, k, 1)))
            cps[k] = 0xFF08;
        else if (cps[k] == U')' && isIdeograph(neighbourOf(cps, k, -1)))
            cps[k] = 0xFF09;
    }
    QList<uint> out;
    out.reserve(cps.size());
    qsizetype i = 0;
    while (i < cps.size()) {
        if (!isSpace(cps[i])) {
            const char32_t wide = fullWidthAfterHan(cps[i]);
            // One full-width mark the engine read twice, once as its ASCII look-alike
            // ("文件,，约"): the full-width reading stands.
            if (wide && ((!out.isEmpty() && out.last() == wide) || neighbourOf(cps, i, 1) == wide)) {
                ++i;
                continue;
            }
            const bool afterChinese = !out.isEmpty() && (isIdeograph(out.last()) || out.last() == 0xFF09);
            out.append(wide && afterChinese ? wide : cps[i]);
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < cps.size() && isSpace(cps[end]))
            ++end;
        const bool atEdge = out.isEmpty() || end == cps.size();
        const char32_t before = out.isEmpty() ? 0 : out.last();
        const char32_t after = end < cps.size() ? cps[end] : 0;
        const bool drop = !atEdge
            && ((isIdeograph(before) && isIdeograph(after)) || isCjkPunctuation(before)
                || isCjkPunctuation(after) || (isIdeograph(before) && fullWidthAfterHan(after))
                || (isIdeograph(before) && isSharedMark(after))
                || (isSharedMark(before) && isIdeograph(after)));
        if (!drop) {
            for (qsizetype k = i; k < end; ++k)
                out.append(cps[k]);
        }
        i = end;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(out.constData()), out.size());
}

QString TextRecognizer::correctedPunctuation(const QString &line)
{
    const QList<uint> cps = line.toUcs4();
    QList<uint> out;
    out.reserve(cps.size());
    bool doubleOpen = false;
    bool singleOpen = false;
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        const char32_t before = neighbourOf(out, out.size(), -1);
        const char32_t after = neighbourOf(cps, i, 1);
        const bool besideChinese = isChinese(before) || isChinese(after);
        if (c == U'.') {
            qsizetype end = i;
            while (end < cps.size() && cps[end] == U'.')
                ++end;
            const qsizetype dots = end - i;
            if (dots >= 3 && (isChinese(before) || isChinese(neighbourOf(cps, end - 1, 1)))) {
                // Chinese writes its ellipsis twice ("……"); each three dots read are one.
                for (qsizetype n = 0; n < std::max<qsizetype>(1, (dots + 1) / 3); ++n)
                    out.append(0x2026);
                i = end - 1;
                continue;
            }
            // A dot or two straight after an ellipsis that follows Chinese are its own
            // dots read once more.
            if (dots < 3 && !out.isEmpty() && out.last() == 0x2026) {
                qsizetype k = out.size() - 1;
                while (k > 0 && out[k] == 0x2026)
                    --k;
                if (isChinese(out[k])) {
                    i = end - 1;
                    continue;
                }
            }
        }
        // A quote mark opens when none of its kind is open, and closes the open one.
        if (c == 0x201C || c == 0x201D) {
            doubleOpen = c == 0x201C;
        } else if (c == 0x2018 || c == 0x2019) {
            // An apostrophe inside a Latin word closes nothing.
            if (!(c == 0x2019 && !isChinese(before) && !isChinese(after)))
                singleOpen = c == 0x2018;
        } else if (c == U'"' && besideChinese) {
            out.append(doubleOpen ? 0x201D : 0x201C);
            doubleOpen = !doubleOpen;
            continue;
        } else if (c == U'\'' && besideChinese) {
            out.append(singleOpen ? 0x2019 : 0x2018);
            singleOpen = !singleOpen;
            continue;
        } else if (i + 1 < cps.size() && isDigit(cps[i + 1])
                   && ((c == 0x00A5 && isChinese(before))
                       || (c == U'Y' && !out.isEmpty() && isCjkPunctuation(out.last())))) {
            // The engine knows no full-width yen: a price after Chinese text is one. It
            // reads the sign as "Y" now and then, which is taken for one only right after
            // a Chinese mark ("价格：Y128"), never after a word ("型号 Y1").
            out.append(0xFFE5);
            continue;
        } else if (fullWidthAfterHan(c) && isDigit(before) && isIdeograph(after)) {
            out.append(fullWidthAfterHan(c));
            continue;
        }
        out.append(c);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(out.constData()), out.size());
}

// Engines that start on threads of their own and then take the bands of a picture as
// they come. Nothing but the engines and the bands they are handed is touched there.
class TesseractTextRecognizer::Pool
{
public:
    using Job = std::function<void(Engine &)>;

    Pool(int size, tesseract::PageSegMode mode)
        : m_starting(size)
    {
        // The debug file is one setting for the whole library: it is set here, once,
        // before any engine starts, so that not even the start-up chatter reaches the
        // terminal and no two threads ever write it.
        m_quiet.SetVariable("debug_file", "/dev/null");
        for (int i = 0; i < size; ++i)
            m_threads.emplace_back([this, mode, i] { work(mode, i == 0); });
    }

    ~Pool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Waits until every engine has started or failed; false when none runs.
    bool waitUntilStarted()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_starting == 0; });
        return m_running > 0;
    }

    int running()
    {
        std::lock_guard lock(m_mutex);
        return m_running;
    }

    // Runs every job on some engine and returns when all have run.
    void run(std::vector<Job> jobs)
    {
        std::unique_lock lock(m_mutex);
        m_pending += int(jobs.size());
        for (Job &job : jobs)
            m_queue.push_back(std::move(job));
        m_wake.notify_all();
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    void work(tesseract::PageSegMode mode, bool startsSharedChinese)
    {
        // Tesseract's OpenMP threads spin while they wait; on a busy desktop that turns a
        // tenth of a second into seconds. The pool is the parallelism: no OpenMP region
        // may become active on an engine's thread. The setting belongs to the thread
        // that makes it.
        using SetInt = void (*)(int);
        if (auto setMaxActiveLevels =
                reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
            setMaxActiveLevels(0);
        if (auto setNumThreads = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
            setNumThreads(1);
        Engine engine;
        engine.chinese = &m_chinese;
        std::thread chineseLoad;
        if (startsSharedChinese)
            chineseLoad =
                std::thread([this] { m_chinese.api = startedApi("chi_sim", tesseract::PSM_SINGLE_LINE); });
        const bool started = engine.start(mode);
        if (chineseLoad.joinable())
            chineseLoad.join();
        {
            std::lock_guard lock(m_mutex);
            --m_starting;
            if (started)
                ++m_running;
        }
        m_done.notify_all();
        if (!started)
            return;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job(engine);
            bool finished = false;
            {
                std::lock_guard lock(m_mutex);
                finished = --m_pending == 0;
            }
            if (finished)
                m_done.notify_all();
        }
    }

    tesseract::TessBaseAPI m_quiet;
    SharedChinese m_chinese;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_queue;
    int m_pending = 0;
    int m_starting = 0;
    int m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

TesseractTextRecognizer::TesseractTextRecognizer(PageSegmentation mode, int engines)
    : m_mode(mode)
    , m_engines(engines > 0 ? engines : defaultEngineCount)
{
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

void TesseractTextRecognizer::startInBackground()
{
    if (!m_pool)
        m_pool = std::make_unique<Pool>(m_engines, pageSegMode(m_mode));
    noteUse();
}

void TesseractTextRecognizer::prepare()
{
    startInBackground();
}

void TesseractTextRecognizer::releaseWhenIdle(Clock &clock, std::chrono::milliseconds idle)
{
    m_clock = &clock;
    m_idle = idle;
    m_idleWaits = std::make_unique<QObject>();
    if (m_pool)
        noteUse();
}

void TesseractTextRecognizer::noteUse()
{
    if (!m_clock)
        return;
    m_lastUse = m_clock->now();
    // Each use begins a wait of its own; only the one begun by the last use finds the
    // engines idle for the whole time.
    m_clock->callAfter(m_idle, m_idleWaits.get(), [this] {
        if (m_clock->now() - m_lastUse >= m_idle)
            release();
    });
}

void TesseractTextRecognizer::release()
{
    if (!m_pool)
        return;
    m_pool.reset();
#ifdef __GLIBC__
    // The engines' threads are gone, but glibc keeps what they freed in its arenas.
    malloc_trim(0);
#endif
}

void TesseractTextRecognizer::waitForStart()
{
    if (m_pool)
        m_pool->waitUntilStarted();
}

bool TesseractTextRecognizer::start()
{
    startInBackground();
    return m_pool->waitUntilStarted();
}

int TesseractTextRecognizer::engineCount() const
{
    return m_pool ? m_pool->running() : 0;
}

TextRecognitionResult TesseractTextRecognizer::recognize(const QString &filePath)
{
    QImageReader reader(filePath);
    const QImage image = reader.read();
    if (image.isNull())
        return {{}, u"无法读取截图文件：%1"_s.arg(reader.errorString())};
    return recognize(image);
}

TextRecognitionResult TesseractTextRecognizer::recognize(const QImage &source)
{
    TextRecognitionResult result;
    if (!start()) {
        result.error = u"文字识别引擎无法启动，请确认已安装 Tesseract 的中文与英文语言数据。"_s;
        return result;
    }
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        return result;

    const QImage gray = source.convertToFormat(QImage::Format_Grayscale8);
    QList<TextBands::Band> bands = TextBands::find(gray);
    // The largest bands go first, so that no engine is left with a long one at the end.
    std::vector<qsizetype> order(size_t(bands.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&bands](qsizetype a, qsizetype b) {
        return qint64(bands[a].area.width()) * bands[a].area.height()
            > qint64(bands[b].area.width()) * bands[b].area.height();
    });
    std::vector<QList<Piece>> read(size_t(bands.size()));
    std::vector<Pool::Job> jobs;
    for (qsizetype index : order) {
        jobs.push_back([&gray, &bands, &read, index](Engine &engine) {
            read[size_t(index)] = readBandTwice(engine, gray, bands[index]);
        });
    }
    m_pool->run(std::move(jobs));

    const double width = gray.width();
    const double height = gray.height();
    for (const QList<Piece> &pieces : read) {
        for (const Piece &piece : pieces) {
            const double x0 = qBound(0.0, piece.box.left() / width, 1.0);
            const double x1 = qBound(0.0, piece.box.right() / width, 1.0);
            const double y0 = qBound(0.0, piece.box.top() / height, 1.0);
            const double y1 = qBound(0.0, piece.box.bottom() / height, 1.0);
            result.observations.append({piece.text, QRectF(x0, 1.0 - y1, x1 - x0, y1 - y0)});
        }
    }
#ifdef __GLIBC__
    // The engines leave megabytes of freed scratch memory in their threads' heaps; give it
    // back, since the application stays resident between selections.
    malloc_trim(0);
#endif
    noteUse();
    return result;
}
