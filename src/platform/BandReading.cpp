#include "platform/BandReading.h"

#include "core/TextCorrections.h"
#include "core/TextUnits.h"
#include "platform/QuoteMarks.h"
#include "platform/RecognitionEngines.h"
#include "platform/TesseractLines.h"

#include <QStringList>

#include <tesseract/ocrclass.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace BandReading {

namespace {

using TextUnits::containsIdeograph;

// The picture's limit as one band spends it: a band that holds no text (grain, a
// photograph) is read once and never again, whatever that reading made of it.
class BandLimit
{
public:
    BandLimit(Limit &limit, bool mayReadAgain)
        : m_limit(limit)
        , m_mayReadAgain(mayReadAgain)
    {
    }
    bool ended() const { return m_limit.ended(); }
    bool takeSecondReading() { return m_mayReadAgain && m_limit.takeSecondReading(); }
    void watch(tesseract::ETEXT_DESC &monitor) const { m_limit.watch(monitor); }

private:
    Limit &m_limit;
    bool m_mayReadAgain;
};

// A gap between two words wider than this many line heights separates two pieces of text.
constexpr double columnGap = 2.0;

// What the engine has just recognised on image, its quote marks mended: words joined by
// one space, lines by one space. A null string when nothing needed mending.
QString mendedReading(tesseract::TessBaseAPI &api, const QImage &image)
{
    bool changed = false;
    QStringList texts;
    for (const TesseractLines::Line &line : TesseractLines::read(api)) {
        QList<QuoteMarks::Word> words;
        for (const TesseractLines::Word &word : line.words)
            words.append(word.symbols);
        changed = QuoteMarks::mend(image, line.ink, words) || changed;
        for (const QuoteMarks::Word &word : std::as_const(words))
            texts.append(QuoteMarks::textOf(word));
    }
    return changed ? texts.join(u' ').simplified() : QString();
}

// Where a line is read again: its box with a third of its height around it, within image.
QRect lineArea(const QRect &line, const QImage &image)
{
    const int room = line.height() / 3;
    return line.adjusted(-room, -room, room, room).intersected(image.rect());
}

// Reads area of the image (a line, or a word: wordArea()) again with a single-language model
// the engines share, under its lock; the reading and the model's confidence in it (0 to 100).
enum class Room { line, word };
std::pair<QString, int> reread(SharedModel *model, const QImage &image, int resolution, const QRect &area,
                               BandLimit &limit, Room room = Room::line)
{
    if (!model || area.isEmpty() || !limit.takeSecondReading())
        return {};
    std::lock_guard lock(model->mutex);
    tesseract::TessBaseAPI *api = model->api.get();
    if (!api)
        return {};
    api->SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api->SetSourceResolution(resolution);
    api->SetRectangle(area.x(), area.y(), area.width(), area.height());
    tesseract::ETEXT_DESC monitor;
    limit.watch(monitor);
    if (api->Recognize(&monitor) != 0) {
        api->Clear();
        return {};
    }
    std::unique_ptr<char[]> text(api->GetUTF8Text());
    const int confidence = api->MeanTextConf();
    QString reading = text ? QString::fromUtf8(text.get()).simplified() : QString();
    if (room == Room::line) {
        if (QString mended = mendedReading(*api, image); !mended.isNull())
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
Word checkedWord(RecognitionEngine &engine, const QImage &image, int resolution, const Word &word,
                 bool amongChinese, BandLimit &limit)
{
    if (word.confidence >= (amongChinese ? doubtfulLatinWordAmongChinese : doubtfulLatinWord)
        || containsIdeograph(word.text))
        return word;
    const auto [chinese, chineseConfidence] =
        reread(engine.chinese, image, resolution, word.box, limit, Room::word);
    const float margin = amongChinese ? 0.0f : 5.0f;
    if (containsIdeograph(chinese) && chineseConfidence >= sureChineseReading
        && chineseConfidence > word.confidence + margin)
        return {TextCorrections::caseKept(TextCorrections::correctedSpacing(chinese), word.text), word.box,
                float(chineseConfidence)};
    return word;
}

// Among Chinese a Latin word with a letter whose case the mixed model may have confused is
// read again by the English model alone, which tells the two sizes apart. When it reads
// other letters than the mixed model did and is the surer of the two, its reading stands:
// the mixed model that took a monospace l for an L often took other letters wrong too
// ("--fitLe=" for "--file=").
Word checkedCase(RecognitionEngine &engine, const QImage &image, int resolution, const Word &word,
                 BandLimit &limit)
{
    if (!TextCorrections::mayHaveWrongCase(word.text))
        return word;
    const auto [latin, latinConfidence] =
        reread(engine.latin, image, resolution, word.box, limit, Room::word);
    if (!containsIdeograph(latin) && float(latinConfidence) > word.confidence
        && !TextCorrections::sameLetters(word.text, latin)) {
        if (QString trimmed = TextCorrections::withoutStrayEnds(latin, word.text); !trimmed.isEmpty())
            return {trimmed, word.box, float(latinConfidence)};
    }
    return {TextCorrections::caseMended(word.text, latin), word.box, word.confidence};
}

// The words of an engine's line that hold text, each boxed over the full height of the
// line's row, their quote marks mended.
QList<Word> wordsOf(const TesseractLines::Line &line, const QImage &image)
{
    QList<Word> words;
    QList<QuoteMarks::Word> symbols;
    for (const TesseractLines::Word &word : line.words) {
        if (word.text.isEmpty() || !word.box)
            continue;
        words.append(
            {word.text,
             QRect(QPoint(word.box->left(), line.row.top()), QPoint(word.box->right(), line.row.bottom())),
             word.confidence});
        symbols.append(word.symbols);
    }
    if (QuoteMarks::mend(image, line.ink, symbols)) {
        for (qsizetype w = 0; w < words.size(); ++w)
            words[w].text = QuoteMarks::textOf(symbols[w]);
    }
    return words;
}

// Words far apart on one line (table columns, a menu bar) are separate pieces of text, as
// a reader sees them; each becomes a line of its own.
struct Part {
    QList<Word> words;
    QRect box;
};

QList<Part> partsOf(const QList<Word> &words, const QRect &row)
{
    QList<Part> parts;
    for (const Word &word : words) {
        if (word.text.isEmpty()) { // joined to the word before
            if (!parts.isEmpty())
                parts.last().box |= word.box;
            continue;
        }
        if (parts.isEmpty() || word.box.left() - parts.last().box.right() > columnGap * row.height())
            parts.append({{}, word.box});
        parts.last().words.append(word);
        parts.last().box |= word.box;
    }
    return parts;
}

// A part of a line as a piece of text: its doubtful words checked by the single-language
// models, its text corrected.
Piece pieceOf(RecognitionEngine &engine, const TextBands::Prepared &band, int resolution, const Part &part,
              int lineIndex, BandLimit &limit)
{
    const QImage &image = band.image;
    const bool amongChinese = std::any_of(part.words.cbegin(), part.words.cend(),
                                          [](const Word &w) { return containsIdeograph(w.text); });
    QList<QRect> boxes;
    for (const Word &word : part.words)
        boxes.append(word.box);
    QStringList texts;
    float sum = 0;
    float pageSum = 0;
    float weakest = 100;
    for (qsizetype w = 0; w < part.words.size(); ++w) {
        const Word &read = part.words[w];
        pageSum += read.confidence;
        weakest = std::min(weakest, read.confidence);
        Word own = read;
        own.box = wordArea(boxes, w, image.rect());
        Word checked = checkedWord(engine, image, resolution, own, amongChinese, limit);
        if (amongChinese && !containsIdeograph(checked.text))
            checked = checkedCase(engine, image, resolution, checked, limit);
        texts.append(checked.text);
        sum += checked.confidence;
    }
    // The Chinese model often leaves out the space between two Latin words but still keeps
    // the words apart: the piece is built from its words, and the correction takes out the
    // spaces that do not belong in Chinese.
    QString text = TextCorrections::corrected(texts.join(u' '));
    // The Chinese model runs Latin words together ("Openthe settings"), the English one
    // does not: a piece without Chinese is read again by it. Its reading stands unless it
    // is far less sure than the piece ("Super+2" came back "Supert+2" with a quarter of
    // the confidence).
    const float words = float(texts.size());
    if (!containsIdeograph(text)) {
        const auto [latin, latinConfidence] =
            reread(engine.latin, image, resolution, lineArea(part.box, image), limit);
        if (!latin.isEmpty() && 2.0f * float(latinConfidence) >= sum / words)
            text = latin;
    }
    return {.text = text,
            .box = band.toPicture(part.box),
            .confidence = sum / words,
            .weakestWord = weakest,
            .line = lineIndex,
            .pageConfidence = pageSum / words};
}

// The text lines of one band, split where words stand far apart.
enum class Layout { asConfigured, singleLine, rawLine };
QList<Piece> readBand(RecognitionEngine &engine, const TextBands::Prepared &band, BandLimit &limit,
                      Layout layout = Layout::asConfigured)
{
    QList<Piece> pieces;
    if (limit.ended())
        return pieces;
    tesseract::TessBaseAPI &api = *engine.mixed;
    const QImage &image = band.image;
    // The band was scaled from a screen's 96 dots per inch.
    const int resolution = int(std::lround(96 * band.scale));
    const tesseract::PageSegMode configured = api.GetPageSegMode();
    if (layout != Layout::asConfigured)
        api.SetPageSegMode(layout == Layout::singleLine ? tesseract::PSM_SINGLE_LINE
                                                        : tesseract::PSM_RAW_LINE);
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api.SetSourceResolution(resolution);
    tesseract::ETEXT_DESC monitor;
    limit.watch(monitor);
    const bool recognised = api.Recognize(&monitor) == 0;
    api.SetPageSegMode(configured);
    if (!recognised) {
        api.Clear();
        return pieces;
    }
    const QList<TesseractLines::Line> lines = TesseractLines::read(api);
    for (int lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const TesseractLines::Line &line = lines[lineIndex];
        for (const Part &part : partsOf(wordsOf(line, image), line.row))
            pieces.append(pieceOf(engine, band, resolution, part, lineIndex, limit));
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

// A band whose ink runs on over more rows than eight enlarged glyphs is no line of text, nor
// a few lines set close, but a picture (a photograph, grain, a video frame), or text beside
// one; so is a band of more ink than ground (grain, an icon). Its one reading takes what
// text the engine is sure to find there, and no second reading is spent on it.
constexpr int tallestText = 8 * TextBands::targetGlyphHeight;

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

// A piece with a letter, digit or character in it, not marks alone.
bool holdsText(const Piece &piece)
{
    const QList<uint> characters = piece.text.toUcs4();
    return std::any_of(characters.cbegin(), characters.cend(),
                       [](uint c) { return QChar::isLetterOrNumber(char32_t(c)); });
}

// A reading with no letter, digit or character in it: nothing, or a stray mark the engine
// made of a line it otherwise dropped.
bool holdsNoText(const QList<Piece> &pieces)
{
    return std::none_of(pieces.cbegin(), pieces.cend(), holdsText);
}

// A band read as nothing is read as the single line it is: at the screen's own size, and
// when that too gives nothing, in the raw line layout, which skips the engine's own search
// for lines (at the first enlargement, then at the screen's size), and at a size a tenth
// smaller or larger. The engine drops some lines whole at one size and layout and reads
// them at another ("点击“继续”以安装" in WenQuanYi Zen Hei at 22 px). Only a band with ink
// that came back with no text pays for these readings; the first to hold text stands.
QList<Piece> readAgainAsOneLine(RecognitionEngine &engine, const TextBands::Band &band, BandLimit &limit)
{
    const int enlarged = std::max(band.glyphHeight, TextBands::targetGlyphHeight);
    const std::pair<int, Layout> readings[]{{band.glyphHeight, Layout::singleLine},
                                            {enlarged, Layout::rawLine},
                                            {band.glyphHeight, Layout::rawLine},
                                            {enlarged * 9 / 10, Layout::singleLine},
                                            {enlarged * 11 / 10, Layout::singleLine}};
    QList<Piece> first;
    for (const auto &[height, layout] : readings) {
        if (!limit.takeSecondReading())
            break;
        QList<Piece> pieces = readBand(engine, TextBands::prepare(band, height), limit, layout);
        if (!holdsNoText(pieces))
            return pieces;
        if (first.isEmpty())
            first = std::move(pieces);
    }
    return first;
}

} // namespace

QRect wordArea(const QList<QRect> &words, qsizetype w, const QRect &image)
{
    QRect box = words[w];
    if (w > 0)
        box.setLeft(std::max(box.left(), words[w - 1].right() + 1));
    if (w + 1 < words.size())
        box.setRight(std::min(box.right(), words[w + 1].left() - 1));
    // A neighbour's box that reaches past the word leaves it no ink of its own; the box,
    // turned round, would span the neighbours.
    if (box.left() > box.right())
        return {};
    const int room = box.height() / 3;
    return box.adjusted(-1, -room, 1, room).intersected(image);
}

// Reads a band, and reads it again when a piece came back doubtful or nothing came back
// from a band that holds ink: a line the engine turned to noise or dropped would leave
// part of the selection silently untranslated. A doubtful piece (noise, or a Chinese word
// the engine hardly believed) is read again at another enlargement and the surer reading
// wins. A band that came back empty is read again as the single line it is, at the
// screen's own size (enlarged, "正在下载……" is dropped whole in either layout) and, while
// that gives no text, in other layouts and sizes.
QList<Piece> read(RecognitionEngine &engine, const TextBands::Band &band, Limit &pictureLimit)
{
    const bool mayBeText = band.glyphHeight <= tallestText && !TextBands::mostlyInk(band);
    BandLimit limit(pictureLimit, mayBeText);
    const TextBands::Prepared prepared = TextBands::prepare(band);
    QList<Piece> first = readBand(engine, prepared, limit);
    if (!mayBeText) {
        // Of a picture the engine makes words out of shading and texture ("ye", "pe", ":"),
        // all doubtful: only what it is sure of, with a letter or a digit in it, is text.
        first.removeIf(
            [](const Piece &piece) { return piece.confidence < doubtfulPiece || !holdsText(piece); });
        return first;
    }
    if (cutIntoSideBySideLines(first) && limit.takeSecondReading()) {
        // Read as the one line it is, the row keeps its words together; the surer reading wins.
        QList<Piece> asOneLine = readBand(engine, prepared, limit, Layout::singleLine);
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
    // Only marks ("“", "。") from a band of ink: the line itself was dropped.
    const bool readAsNothing = holdsNoText(first);
    if (!readAsNothing && std::none_of(first.cbegin(), first.cend(), doubtful))
        return first;
    // With no second reading left, what the first one read stands.
    if (!readAsNothing && !limit.takeSecondReading())
        return first;
    const QList<Piece> second = readAsNothing
        ? readAgainAsOneLine(engine, band, limit)
        : readBand(engine, TextBands::prepare(band, secondTargetHeight(band.glyphHeight)), limit);
    if (readAsNothing) {
        // No reading found text either: the band holds marks alone ("……"), as first read.
        if (!first.isEmpty() && holdsNoText(second))
            return first;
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
        // the two lies in both, and more than half of the lower of the two on both rows
        // (a band may hold several lines).
        QList<Piece> over;
        for (Piece other : second) {
            const double shared =
                std::min(piece.box.right(), other.box.right()) - std::max(piece.box.left(), other.box.left());
            const double sharedRow =
                std::min(piece.box.bottom(), other.box.bottom()) - std::max(piece.box.top(), other.box.top());
            if (2 * shared <= std::min(piece.box.width(), other.box.width())
                || 2 * sharedRow <= std::min(piece.box.height(), other.box.height()))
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

} // namespace BandReading

namespace BandReading {

Limit::Limit(std::stop_token stop, std::chrono::milliseconds time, std::chrono::milliseconds secondReadings)
    : m_stop(std::move(stop))
    , m_end(Clock::now() + time)
    , m_secondReadingsEnd(Clock::now() + std::min(time, secondReadings))
{
}

bool Limit::ended() const
{
    return m_stop.stop_requested() || Clock::now() >= m_end;
}

bool Limit::takeSecondReading()
{
    if (m_stop.stop_requested() || Clock::now() >= m_secondReadingsEnd)
        return false;
    m_secondReadings.fetch_add(1, std::memory_order_relaxed);
    return true;
}

int Limit::secondReadings() const
{
    return m_secondReadings.load(std::memory_order_relaxed);
}

void Limit::watch(tesseract::ETEXT_DESC &monitor) const
{
    // The engine asks the monitor between words; the layout of a band is found before any.
    monitor.cancel = [](void *limit, int) { return static_cast<const Limit *>(limit)->ended(); };
    monitor.cancel_this = const_cast<Limit *>(this);
    monitor.end_time = m_end;
}

} // namespace BandReading
