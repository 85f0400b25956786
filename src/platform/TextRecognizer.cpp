#include "platform/TextRecognizer.h"

#include <QImageReader>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unicode/uchar.h>

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool isHan(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_IDEOGRAPHIC);
}

bool containsHan(const QString &text)
{
    for (char32_t c : text.toUcs4()) {
        if (isHan(c))
            return true;
    }
    return false;
}

bool isCjkPunctuation(char32_t c)
{
    const UChar32 cp = static_cast<UChar32>(c);
    switch (ublock_getCode(cp)) {
    case UBLOCK_CJK_SYMBOLS_AND_PUNCTUATION:
    case UBLOCK_CJK_COMPATIBILITY_FORMS:
    case UBLOCK_VERTICAL_FORMS:
        return true;
    case UBLOCK_HALFWIDTH_AND_FULLWIDTH_FORMS:
        return u_ispunct(cp);
    default:
        return false;
    }
}

// The Chinese model reads a full-width mark after a Han character as its ASCII look-alike.
char32_t fullWidthAfterHan(char32_t c)
{
    switch (c) {
    case U',': return 0xFF0C;
    case U':': return 0xFF1A;
    case U';': return 0xFF1B;
    case U'!': return 0xFF01;
    case U'?': return 0xFF1F;
    default: return 0;
    }
}

bool isSpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == 0x3000;
}

// Screen text is small for an engine trained on scans; beyond this many pixels the
// enlargement costs more time than it wins.
constexpr qint64 maxUpscaledPixels = 6'000'000;
// A gap between two words wider than this many line heights separates two pieces of text.
constexpr double columnGap = 2.0;

} // namespace

TextRecognizer &TextRecognizer::shared()
{
    static TesseractTextRecognizer recognizer;
    return recognizer;
}

QString TextRecognizer::correctedSpacing(const QString &line)
{
    const QList<uint> cps = line.toUcs4();
    QList<uint> out;
    out.reserve(cps.size());
    qsizetype i = 0;
    while (i < cps.size()) {
        if (!isSpace(cps[i])) {
            const char32_t wide = fullWidthAfterHan(cps[i]);
            out.append(wide && !out.isEmpty() && isHan(out.last()) ? wide : cps[i]);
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
            && ((isHan(before) && isHan(after)) || isCjkPunctuation(before) || isCjkPunctuation(after)
                || (isHan(before) && fullWidthAfterHan(after)));
        if (!drop) {
            for (qsizetype k = i; k < end; ++k)
                out.append(cps[k]);
        }
        i = end;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(out.constData()), out.size());
}

TesseractTextRecognizer::TesseractTextRecognizer(PageSegmentation mode)
    : m_mode(mode)
{
}

TesseractTextRecognizer::~TesseractTextRecognizer()
{
    if (m_api)
        m_api->End();
    if (m_latin)
        m_latin->End();
}

QString TesseractTextRecognizer::rereadLatinLine(const QImage &image, const QRect &line)
{
    if (!m_latin)
        return {};
    const QRect area = line.adjusted(-line.height() / 3, -line.height() / 3, line.height() / 3, line.height() / 3)
                           .intersected(image.rect());
    m_latin->SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    m_latin->SetSourceResolution(m_api->GetSourceYResolution());
    m_latin->SetRectangle(area.x(), area.y(), area.width(), area.height());
    std::unique_ptr<char[]> text(m_latin->GetUTF8Text());
    m_latin->Clear();
    return text ? QString::fromUtf8(text.get()).simplified() : QString();
}

bool TesseractTextRecognizer::start()
{
    if (m_started)
        return true;
    if (m_startFailed)
        return false;
    // Tesseract's OpenMP threads spin while they wait; on a busy desktop that turns a
    // tenth of a second into seconds, and one thread is about as fast on an idle one.
    // No parallel region may become active on this (the main) thread, whatever thread
    // count the library asks for.
    using SetLevels = void (*)(int);
    if (auto setMaxActiveLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        setMaxActiveLevels(0);
    m_api = std::make_unique<tesseract::TessBaseAPI>();
    // Set before Init, so that not even the start-up chatter reaches the terminal.
    const std::vector<std::string> names{"debug_file", "tessedit_do_invert"};
    const std::vector<std::string> values{"/dev/null", "0"};
    if (m_api->Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        m_api.reset();
        m_startFailed = true;
        return false;
    }
    // The English engine is started with the main one, so that the first selection
    // does not pay for it.
    m_latin = std::make_unique<tesseract::TessBaseAPI>();
    if (m_latin->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) == 0)
        m_latin->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    else
        m_latin.reset();
    switch (m_mode) {
    case PageSegmentation::singleBlock: m_api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK); break;
    case PageSegmentation::automatic: m_api->SetPageSegMode(tesseract::PSM_AUTO); break;
    case PageSegmentation::sparseText: m_api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT); break;
    }
    m_started = true;
    return true;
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

    QImage gray = source.convertToFormat(QImage::Format_Grayscale8);
    // The models read dark text on a light ground; light text on a dark ground is turned
    // round first, which is both faster and more reliable than letting the engine try.
    qint64 sum = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            sum += row[x];
    }
    if (sum < qint64(128) * gray.width() * gray.height())
        gray.invertPixels();

    int factor = m_upscale;
    while (factor > 1 && qint64(gray.width()) * gray.height() * factor * factor > maxUpscaledPixels)
        --factor;
    if (factor > 1)
        gray = gray.scaled(gray.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // Text that touches the edge of a selection is read better with a margin around it.
    const int pad = 8 * factor;
    QImage padded(gray.width() + 2 * pad, gray.height() + 2 * pad, QImage::Format_Grayscale8);
    padded.fill(255);
    for (int y = 0; y < gray.height(); ++y)
        memcpy(padded.scanLine(y + pad) + pad, gray.constScanLine(y), size_t(gray.width()));

    m_api->SetImage(padded.constBits(), padded.width(), padded.height(), 1, int(padded.bytesPerLine()));
    m_api->SetSourceResolution(96 * factor);
    if (m_api->Recognize(nullptr) != 0) {
        m_api->Clear();
        result.error = u"文字识别失败。"_s;
        return result;
    }

    const double width = gray.width();
    const double height = gray.height();
    auto normalised = [&](const QRect &box) {
        const double x0 = qBound(0.0, (box.left() - pad) / width, 1.0);
        const double x1 = qBound(0.0, (box.right() + 1 - pad) / width, 1.0);
        const double y0 = qBound(0.0, (box.top() - pad) / height, 1.0);
        const double y1 = qBound(0.0, (box.bottom() + 1 - pad) / height, 1.0);
        return QRectF(x0, 1.0 - y1, x1 - x0, y1 - y0);
    };

    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_TEXTLINE))
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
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

            // Words far apart on one line (table columns, a menu bar) are separate pieces
            // of text, as a reader sees them; each becomes a line of its own.
            QList<std::pair<QStringList, QRect>> pieces;
            do {
                std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
                const QString text = word ? QString::fromUtf8(word.get()).trimmed() : QString();
                int wl = 0, wt = 0, wr = 0, wb = 0;
                if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_WORD, &wl, &wt, &wr, &wb))
                    continue;
                const QRect box(QPoint(wl, line.top()), QPoint(wr - 1, line.bottom()));
                if (pieces.isEmpty() || box.left() - pieces.last().second.right() > columnGap * line.height())
                    pieces.append({{}, box});
                pieces.last().first.append(text);
                pieces.last().second |= box;
            } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) && it->Next(tesseract::RIL_WORD));

            for (const auto &[words, box] : pieces) {
                // The Chinese model often leaves out the space between two Latin words
                // but still keeps the words apart: the piece is built from its words, and
                // the correction takes out the spaces that do not belong in Chinese.
                QString text = correctedSpacing(words.join(u' '));
                if (!containsHan(text)) {
                    const QString latin = rereadLatinLine(padded, box);
                    if (!latin.isEmpty())
                        text = latin;
                }
                result.observations.append({text, normalised(box)});
            }
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    m_api->Clear();
    return result;
}
