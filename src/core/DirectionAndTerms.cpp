#include "core/DirectionAndTerms.h"

#include "core/TextUnits.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace DirectionAndTerms {

namespace {

const QString kEnglish = u"en"_s;
const QString kSimplifiedChinese = u"zh-Hans"_s;
const QString kPlaceholderEnd = u"⟫"_s;

// The term index a placeholder carries, or -1 for text that is not one of ours.
int placeholderIndex(const QString &placeholder)
{
    if (!placeholder.startsWith(protectedTermPlaceholderPrefix) || !placeholder.endsWith(kPlaceholderEnd))
        return -1;
    const qsizetype start = protectedTermPlaceholderPrefix.size();
    bool ok = false;
    const int index = QStringView(placeholder).sliced(start, placeholder.size() - start - kPlaceholderEnd.size()).toInt(&ok);
    return ok ? index : -1;
}

} // namespace

QString protectedTermPlaceholder(qsizetype index)
{
    return protectedTermPlaceholderPrefix + QString::number(index) + kPlaceholderEnd;
}

TranslationDirectionMode resolvedDirection(TranslationDirectionMode mode, const QString &text)
{
    if (mode != TranslationDirectionMode::auto_)
        return mode;
    return TextUnits::containsIdeograph(text) ? TranslationDirectionMode::chineseToEnglish
                                              : TranslationDirectionMode::englishToChinese;
}

std::pair<QString, QString> languagePair(const QString &text, TranslationDirectionMode direction)
{
    if (resolvedDirection(direction, text) == TranslationDirectionMode::chineseToEnglish)
        return {kSimplifiedChinese, kEnglish};
    return {kEnglish, kSimplifiedChinese};
}

QStringList protectedTerms(const QString &raw)
{
    // Every line break Unicode knows ends a term, whatever system the text came from.
    static const QRegularExpression lineBreak(u"[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"_s);
    QList<std::pair<qsizetype, QString>> measured;
    for (const QString &piece : raw.split(lineBreak)) {
        const QString term = piece.trimmed();
        if (!term.isEmpty())
            measured.append({TextUnits::graphemeCount(term), term});
    }
    std::stable_sort(measured.begin(), measured.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList sorted;
    sorted.reserve(measured.size());
    for (const auto &entry : std::as_const(measured))
        sorted.append(entry.second);
    return sorted;
}

ProtectedTextPayload protectTerms(const QString &text, const QStringList &terms)
{
    ProtectedTextPayload payload{text, {}};
    for (qsizetype i = 0; i < terms.size(); ++i) {
        const QString &term = terms.at(i);
        if (!payload.text.contains(term))
            continue;
        const QString placeholder = protectedTermPlaceholder(i);
        payload.text.replace(term, placeholder);
        payload.placeholders.insert(placeholder, term);
    }
    return payload;
}

QString restoreProtectedTerms(const QString &text, const QMap<QString, QString> &placeholders)
{
    // Undo the replacements newest first. A short term such as "0" or "TERM" may have
    // been replaced inside an earlier placeholder; restoring it first makes that
    // placeholder whole again before its own turn comes.
    QList<std::pair<int, QString>> order;
    order.reserve(placeholders.size());
    for (auto it = placeholders.cbegin(); it != placeholders.cend(); ++it) {
        // Replacing the empty text would insert the term between every character.
        if (!it.key().isEmpty())
            order.append({placeholderIndex(it.key()), it.key()});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    QString restored = text;
    for (const auto &[index, placeholder] : std::as_const(order))
        restored.replace(placeholder, placeholders.value(placeholder));
    return restored;
}

} // namespace DirectionAndTerms
