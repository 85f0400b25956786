/*
 * Classifies scalars with ICU's Unicode data and counts grapheme clusters, either all at once
 * through Qt's boundary finder or lazily through an ICU character break iterator that
 * GraphemeBoundaries owns. isChinese joins the ideograph and CJK punctuation tests.
 * GraphemeBoundaries reads the text's UTF-16 buffer in place, and both of its methods fall back to
 * one character per code unit when ICU could not open the iterator.
 */
#include "core/TextUnits.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

namespace TextUnits {

bool isIdeograph(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_IDEOGRAPHIC);
}

bool containsIdeograph(const QString &text)
{
    // No scalar below U+3006 (〆) is ideographic: a long Latin reply is walked without
    // asking ICU about each letter, and without a copy of it in UTF-32.
    constexpr char16_t firstIdeograph = 0x3006;
    const QChar *const end = text.constEnd();
    for (const QChar *at = text.constBegin(); at != end; ++at) {
        if (at->unicode() < firstIdeograph)
            continue;
        char32_t c = at->unicode();
        // An unpaired surrogate is handed to ICU as the lone code unit, which has no ideographic
        // property.
        if (at->isHighSurrogate() && at + 1 != end && (at + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(at[0], at[1]);
            ++at;
        }
        if (isIdeograph(c))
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
    // In this block only punctuation counts, so full-width letters and digits such as "Ａ" are left
    // out.
    case UBLOCK_HALFWIDTH_AND_FULLWIDTH_FORMS:
        return u_ispunct(cp);
    default:
        return false;
    }
}

bool isChinese(char32_t c)
{
    return isIdeograph(c) || isCjkPunctuation(c);
}

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The start of the text is not visited as a boundary, so each boundary reached after it closes
    // one character; -1 comes once the end is passed.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

GraphemeBoundaries::GraphemeBoundaries(const QString &text)
    : m_size(text.size())
{
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale selects ICU's root rules, and the iterator reads the QString's buffer
    // without copying it.
    UBreakIterator *iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()),
                                         int32_t(text.size()), &status);
    if (U_SUCCESS(status))
        m_iterator = iterator;
    else if (iterator)
        ubrk_close(iterator);
}

GraphemeBoundaries::~GraphemeBoundaries()
{
    if (m_iterator)
        ubrk_close(static_cast<UBreakIterator *>(m_iterator));
}

qsizetype GraphemeBoundaries::atOrAfter(qsizetype offset)
{
    if (offset >= m_size)
        return m_size;
    // Without ICU's rules every code unit ends a character.
    if (!m_iterator)
        return offset;
    auto *iterator = static_cast<UBreakIterator *>(m_iterator);
    // When `offset` is none, the iterator is left on the boundary after it.
    if (ubrk_isBoundary(iterator, int32_t(offset)))
        return offset;
    // ubrk_isBoundary has already moved to the next boundary: for "e" plus a combining acute
    // accent plus "x", offset 1 gives 2.
    const int32_t next = ubrk_current(iterator);
    return next == UBRK_DONE ? m_size : next;
}

qsizetype GraphemeBoundaries::countUpTo(qsizetype cap)
{
    if (!m_iterator)
        return std::min(m_size, cap + 1);
    auto *iterator = static_cast<UBreakIterator *>(m_iterator);
    qsizetype count = 0;
    // Rewinding makes every call count from the start, wherever atOrAfter left the iterator.
    ubrk_first(iterator);
    while (count <= cap && ubrk_next(iterator) != UBRK_DONE)
        ++count;
    return count;
}

} // namespace TextUnits
