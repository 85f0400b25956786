#pragma once

#include <QString>

// How the app counts and classifies text, written once for the workflow and the overlays.
namespace TextUnits {

// A scalar with the Unicode property Ideographic anywhere in the text.
bool containsIdeograph(const QString &text);

// User-perceived characters (grapheme clusters), line feeds included: "é" written with a
// combining accent counts once.
qsizetype graphemeCount(const QString &text);

} // namespace TextUnits
