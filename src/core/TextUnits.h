#pragma once

#include <QString>

// How the app counts and classifies text, written once for the workflow and the overlays.
namespace TextUnits {

// A scalar with the Unicode property Ideographic (a Han character, 〇, 々).
bool isIdeograph(char32_t c);
// An ideograph anywhere in the text.
bool containsIdeograph(const QString &text);
// A mark of CJK punctuation: the CJK symbols, compatibility and vertical forms, and the
// full-width punctuation ("，", "（", "￥").
bool isCjkPunctuation(char32_t c);
// Chinese writing: an ideograph or a mark of CJK punctuation.
bool isChinese(char32_t c);

// User-perceived characters (grapheme clusters), line feeds included: "é" written with a
// combining accent counts once.
qsizetype graphemeCount(const QString &text);

// The boundaries between the user-perceived characters of a text, found as they are asked
// for: a question near the start of a long text reads no further than the answer needs.
// The text must outlive the object.
class GraphemeBoundaries
{
public:
    explicit GraphemeBoundaries(const QString &text);
    ~GraphemeBoundaries();
    GraphemeBoundaries(const GraphemeBoundaries &) = delete;
    GraphemeBoundaries &operator=(const GraphemeBoundaries &) = delete;

    // The first boundary at `offset` or after it; the text's size past its last character.
    qsizetype atOrAfter(qsizetype offset);
    // The number of characters, counted no further than `cap` + 1.
    qsizetype countUpTo(qsizetype cap);

private:
    qsizetype m_size;
    void *m_iterator = nullptr; // ICU's UBreakIterator
};

} // namespace TextUnits
