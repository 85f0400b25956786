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
