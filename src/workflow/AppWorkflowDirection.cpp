// Translation direction and protected terms.
#include "workflow/AppWorkflow.h"

// Filled in with the direction and term policies.
bool AppWorkflow::containsChinese(const QString &) { return false; }
TranslationDirectionMode AppWorkflow::currentDirectionMode() const { return TranslationDirectionMode::auto_; }
TranslationDirectionMode AppWorkflow::resolvedDirection(const QString &) const { return TranslationDirectionMode::englishToChinese; }
std::pair<QString, QString> AppWorkflow::languagePair(const QString &, TranslationDirectionMode) const { return {}; }
TranslationRequest AppWorkflow::makeTranslationRequest(const QString &) const { return {}; }
std::optional<TranslationFailureDescriptor>
AppWorkflow::resourceFailureMessage(const std::optional<LocalTranslation::Configuration> &) const { return std::nullopt; }
QStringList AppWorkflow::protectedTerms() const { return {}; }
ProtectedTextPayload AppWorkflow::protectTerms(const QString &text) const { return {text, {}}; }
QString AppWorkflow::restoreProtectedTerms(const QString &text, const QMap<QString, QString> &) const { return text; }
