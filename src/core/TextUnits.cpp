#include "core/TextUnits.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace TextUnits {

bool isIdeograph(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_IDEOGRAPHIC);
}

bool containsIdeograph(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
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
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace TextUnits
