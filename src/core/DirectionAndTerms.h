#pragma once

#include "core/WorkflowTypes.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

// Which way a text is translated, and the user's terms that no engine may translate.
// Text in, result out: the settings they come from are read by the caller.
namespace DirectionAndTerms {

// A term's placeholder is this prefix, the term's index in decimal, and "⟫".
inline const QString protectedTermPlaceholderPrefix = QStringLiteral("⟪QVR_TERM_");
QString protectedTermPlaceholder(qsizetype index);

// englishToChinese or chineseToEnglish, never auto_: a fixed mode holds whatever the
// text; auto_ follows the text's script (any ideograph makes it Chinese).
TranslationDirectionMode resolvedDirection(TranslationDirectionMode mode, const QString &text);
// (source, target) language identifiers.
std::pair<QString, QString> languagePair(const QString &text, TranslationDirectionMode direction);

// The terms of the raw setting, one a line, trimmed, blank lines dropped, longest first
// (in user-perceived characters; ties keep their order).
QStringList protectedTerms(const QString &raw);
// Replaces each term of the sorted list that occurs by its numbered placeholder. Only the
// text as given is searched, never a placeholder put in for an earlier term, so the result
// holds at most one placeholder per occurrence. Text that merely looks like a placeholder
// is left as it is; a term whose own placeholder it spells takes a number past the list's.
ProtectedTextPayload protectTerms(const QString &text, const QStringList &terms);
// Puts the terms back in one pass; a placeholder the engine changed stays as the engine
// wrote it, and so does placeholder-like text that is none of the map's.
QString restoreProtectedTerms(const QString &text, const QMap<QString, QString> &placeholders);

} // namespace DirectionAndTerms
