#include "core/TextCorrections.h"

#include "core/TextUnits.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace TextCorrections {

namespace {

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

} // namespace

QString correctedSpacing(const QString &line)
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

QString correctedPunctuation(const QString &line)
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

QString corrected(const QString &line)
{
    return correctedSpacing(correctedPunctuation(correctedSpacing(line)));
}

namespace {

// Whether the mixed model may have read letter i of word in the wrong case: a first letter
// whose two cases share a shape, or a capital L inside a word or after a hyphen or a digit
// (but not among capitals), where a monospace l stands on a foot the model takes for the
// capital's ("--bLock-size", "-1L" for "-l"). Any other letter stands as the model read it:
// a small l in "-l" or "--file" is ordinary.
bool caseInDoubt(const QString &word, qsizetype i)
{
    static const QString sameShapeInBothCases = u"cosvwxz"_s;
    if (i == 0)
        return sameShapeInBothCases.contains(word[i]);
    return word[i] == u'L' && !word[i - 1].isUpper();
}

QList<qsizetype> lettersOf(const QString &text)
{
    QList<qsizetype> letters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isLetter())
            letters.append(i);
    }
    return letters;
}

} // namespace

bool mayHaveWrongCase(const QString &word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (caseInDoubt(word, i))
            return true;
    }
    return false;
}

bool sameLetters(const QString &word, const QString &englishReading)
{
    const QList<qsizetype> ours = lettersOf(word);
    const QList<qsizetype> theirs = lettersOf(englishReading);
    if (ours.size() != theirs.size())
        return false;
    for (qsizetype k = 0; k < ours.size(); ++k) {
        if (word[ours[k]].toCaseFolded() != englishReading[theirs[k]].toCaseFolded())
            return false;
    }
    return true;
}

QString caseMended(const QString &word, const QString &englishReading)
{
    if (!sameLetters(word, englishReading))
        return word;
    const QList<qsizetype> ours = lettersOf(word);
    const QList<qsizetype> theirs = lettersOf(englishReading);
    QString mended = word;
    for (qsizetype k = 0; k < ours.size(); ++k) {
        if (caseInDoubt(word, ours[k]))
            mended[ours[k]] = englishReading[theirs[k]];
    }
    return mended;
}

QString caseKept(const QString &reading, const QString &earlier)
{
    const QList<qsizetype> ours = lettersOf(reading);
    const QList<qsizetype> theirs = lettersOf(earlier);
    QString kept = reading;
    for (qsizetype k = 0; k < std::min(ours.size(), theirs.size()); ++k) {
        if (reading[ours[k]].toCaseFolded() != earlier[theirs[k]].toCaseFolded())
            break;
        if (caseInDoubt(reading, ours[k]))
            kept[ours[k]] = earlier[theirs[k]];
    }
    return kept;
}

QString withoutStrayEnds(const QString &englishReading, const QString &word)
{
    const auto stray = [&word](QChar c) {
        return !c.isLetterOrNumber() && !c.isSpace() && !word.contains(c);
    };
    qsizetype begin = 0;
    qsizetype end = englishReading.size();
    while (begin < end && stray(englishReading[begin]))
        ++begin;
    while (end > begin && stray(englishReading[end - 1]))
        --end;
    return englishReading.mid(begin, end - begin).trimmed();
}

} // namespace TextCorrections
