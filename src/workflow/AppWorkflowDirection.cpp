// Translation direction and protected terms.
#include "workflow/AppWorkflow.h"

#include "core/TextUnits.h"
#include "settings/SettingsStore.h"
#include "workflow/TranslationResourceChecker.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kEnglish = u"en"_s;
const QString kSimplifiedChinese = u"zh-Hans"_s;
const QString kPlaceholderEnd = u"⟫"_s;

// The term index a placeholder carries, or -1 for text that is not one of ours.
int placeholderIndex(const QString &placeholder)
{
    if (!placeholder.startsWith(AppWorkflow::protectedTermPlaceholderPrefix) || !placeholder.endsWith(kPlaceholderEnd))
        return -1;
    const qsizetype start = AppWorkflow::protectedTermPlaceholderPrefix.size();
    bool ok = false;
    const int index = QStringView(placeholder).sliced(start, placeholder.size() - start - kPlaceholderEnd.size()).toInt(&ok);
    return ok ? index : -1;
}

} // namespace

bool AppWorkflow::containsChinese(const QString &text)
{
    return TextUnits::containsIdeograph(text);
}

TranslationDirectionMode AppWorkflow::currentDirectionMode() const
{
    return m_services.settings->translationDirectionMode();
}

TranslationDirectionMode AppWorkflow::resolvedDirection(const QString &text) const
{
    const TranslationDirectionMode mode = currentDirectionMode();
    if (mode != TranslationDirectionMode::auto_)
        return mode;
    return containsChinese(text) ? TranslationDirectionMode::chineseToEnglish
                                 : TranslationDirectionMode::englishToChinese;
}

std::pair<QString, QString> AppWorkflow::languagePair(const QString &text, TranslationDirectionMode direction) const
{
    switch (direction) {
    case TranslationDirectionMode::englishToChinese:
        return {kEnglish, kSimplifiedChinese};
    case TranslationDirectionMode::chineseToEnglish:
        return {kSimplifiedChinese, kEnglish};
    case TranslationDirectionMode::auto_:
        break;
    }
    return containsChinese(text) ? std::pair{kSimplifiedChinese, kEnglish} : std::pair{kEnglish, kSimplifiedChinese};
}

TranslationRequest AppWorkflow::makeTranslationRequest(const QString &text) const
{
    const auto [source, target] = languagePair(text, currentDirectionMode());
    return TranslationRequest{text, LocalTranslation::Configuration{source, target}};
}

std::optional<TranslationFailureDescriptor>
AppWorkflow::resourceFailureMessage(const std::optional<LocalTranslation::Configuration> &configuration) const
{
    if (m_services.resourceChecker->state(configuration) != TranslationResourceState::unsupported)
        return std::nullopt;
    return TranslationFailureDescriptor{
        u"当前语言方向不可用"_s,
        u"这台电脑目前不能直接使用这个语言方向的系统翻译。可以先切换方向，或等待后续接入更多翻译方式。"_s,
        u"当前方向不可用"_s,
        u"翻译不可用"_s,
    };
}

QStringList AppWorkflow::protectedTerms() const
{
    const QString raw = m_services.settings->protectedTermsRaw();
    // Every line break Unicode knows ends a term, whatever system the text came from.
    static const QRegularExpression lineBreak(u"[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"_s);
    QStringList terms;
    for (const QString &piece : raw.split(lineBreak)) {
        const QString term = piece.trimmed();
        if (!term.isEmpty())
            terms.append(term);
    }
    QList<std::pair<qsizetype, QString>> measured;
    measured.reserve(terms.size());
    for (const QString &term : std::as_const(terms))
        measured.append({TextUnits::graphemeCount(term), term});
    std::stable_sort(measured.begin(), measured.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList sorted;
    sorted.reserve(measured.size());
    for (const auto &entry : std::as_const(measured))
        sorted.append(entry.second);
    return sorted;
}

ProtectedTextPayload AppWorkflow::protectTerms(const QString &text) const
{
    const QStringList terms = protectedTerms();
    ProtectedTextPayload payload{text, {}};
    for (qsizetype i = 0; i < terms.size(); ++i) {
        const QString &term = terms.at(i);
        if (!payload.text.contains(term))
            continue;
        const QString placeholder = protectedTermPlaceholderPrefix + QString::number(i) + kPlaceholderEnd;
        payload.text.replace(term, placeholder);
        payload.placeholders.insert(placeholder, term);
    }
    return payload;
}

QString AppWorkflow::restoreProtectedTerms(const QString &text, const QMap<QString, QString> &placeholders) const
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
