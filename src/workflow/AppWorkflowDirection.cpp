// Translation direction and protected terms.
#include "workflow/AppWorkflow.h"

#include "core/DirectionAndTerms.h"
#include "settings_store/SettingsStore.h"
#include "workflow/TranslationResourceChecker.h"

using namespace Qt::StringLiterals;

// Reads the mode from the settings store on every call, so a changed setting applies to the next
// request without anything cached here.
TranslationDirectionMode AppWorkflow::currentDirectionMode() const
{
    return m_services.settings->translationDirectionMode();
}

// Hands the stored mode and the text to DirectionAndTerms, which settles the concrete direction
// for this text; the online path sends that resolved direction with its request.
TranslationDirectionMode AppWorkflow::resolvedDirection(const QString &text) const
{
    return DirectionAndTerms::resolvedDirection(currentDirectionMode(), text);
}

std::pair<QString, QString> AppWorkflow::languagePair(const QString &text, TranslationDirectionMode direction)
{
    return DirectionAndTerms::languagePair(text, direction);
}

TranslationRequest AppWorkflow::makeTranslationRequest(const QString &text) const
{
    // The stored mode, not resolvedDirection, goes in here; languagePair gets the text as well, so
    // it can settle the pair from it.
    const auto [source, target] = languagePair(text, currentDirectionMode());
    return TranslationRequest{text, LocalTranslation::Configuration{source, target}};
}

std::optional<TranslationFailureDescriptor>
AppWorkflow::resourceFailureMessage(const std::optional<LocalTranslation::Configuration> &configuration) const
{
    // Only a definite unsupported state yields a descriptor; unknown, supported and installed all
    // give nullopt.
    if (m_services.resourceChecker->state(configuration) != TranslationResourceState::unsupported)
        return std::nullopt;
    return TranslationFailureDescriptor{
        u"当前语言方向不可用"_s,
        u"这台电脑上的本机翻译服务现在无法使用。请确认它已经启动并准备好模型（设置 → 翻译资源），或改用 DeepSeek 翻译。"_s,
        u"当前方向不可用"_s,
        u"翻译不可用"_s,
    };
}

QStringList AppWorkflow::protectedTerms() const
{
    // The terms are parsed again from the raw setting on each call, so protectTerms sees an edited
    // list on its next text.
    return DirectionAndTerms::protectedTerms(m_services.settings->protectedTermsRaw());
}

ProtectedTextPayload AppWorkflow::protectTerms(const QString &text) const
{
    return DirectionAndTerms::protectTerms(text, protectedTerms());
}

QString AppWorkflow::restoreProtectedTerms(const QString &text, const QMap<QString, QString> &placeholders)
{
    return DirectionAndTerms::restoreProtectedTerms(text, placeholders);
}
