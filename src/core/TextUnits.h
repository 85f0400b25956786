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

} // namespace TextUnits
