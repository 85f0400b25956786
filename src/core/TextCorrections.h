#pragma once

#include <QString>

// What the recognition engine gets wrong in a line of Chinese and English, mended from the
// text alone: the spacing, punctuation, bracket and case rules. The engine's readings are
// the input; nothing here looks at a picture.
namespace TextCorrections {

// The spaces an engine leaves between two Han characters or beside CJK punctuation go;
// spaces between Latin words stay. A mark read beside its own full-width form is that mark
// read twice and goes; an angle bracket that a parenthesis closes (or opens) is a
// parenthesis, and parentheses around Chinese are full-width.
QString correctedSpacing(const QString &line);

// The marks the engine reads as their ASCII look-alikes, put back where Chinese text
// stands beside them: "..." becomes "…", straight quotes the curly pair by position,
// "¥" (or "Y") before a number "￥", and a comma, colon, semicolon, "!" or "?" between
// a number and Chinese its full-width form. Latin text is left as it was read.
QString correctedPunctuation(const QString &line);

// Both, as a line the mixed Chinese and English model read needs them: spacing first, so
// that the marks it widens after Chinese ("价格:" → "价格：") show the punctuation pass
// where Chinese stands; then once more for the spaces beside the marks that pass restored.
QString corrected(const QString &line);

// Among Chinese the mixed model now and then gives a Latin word a small first letter where
// the glyph is a capital of the same shape ("command" for "Command"), or takes a monospace
// small l inside a word or after a hyphen for a capital ("--bLock-size"). Whether the word
// holds such a letter, so that the English model alone is worth asking.
bool mayHaveWrongCase(const QString &word);
// Whether the English model read the letters of the word, in either case, whatever marks
// it read around them ("--block-size=;" for "--bLock-size=").
bool sameLetters(const QString &word, const QString &englishReading);
// The English model tells the two sizes apart: when it read the same letters as the word,
// its case stands for those letters in doubt; every other letter keeps the case the word
// was read in.
QString caseMended(const QString &word, const QString &englishReading);
// A doubtful Latin word read again with its Chinese by the Chinese model, which takes a
// monospace l for a capital more readily than the mixed model did ("- -bLock-size=大小" for
// "--block-size=K/)s"): the letters both read alike, from the start, keep the earlier
// reading's case where the new one's is in doubt.
QString caseKept(const QString &reading, const QString &earlier);
// The English model's reading of a word's own ink without the marks at its ends that the
// word has none of: the edge of the glyph beside it, read as "}" or ";".
QString withoutStrayEnds(const QString &englishReading, const QString &word);

} // namespace TextCorrections
