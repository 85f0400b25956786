#include "workflow/TranslationResourceChecker.h"

using namespace Qt::StringLiterals;

// Filled in with the resource checks.
TranslationResourceChecker &TranslationResourceChecker::shared()
{
    static auto *checker = new TranslationResourceChecker();
    return *checker;
}

TranslationResourceChecker::TranslationResourceChecker(LocalTranslation::Engine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_englishToChineseStatus(u"尚未检查"_s)
    , m_chineseToEnglishStatus(u"尚未检查"_s)
    , m_lastCheckedLabel(u"还没有检查过"_s)
{
}

QCoro::Task<> TranslationResourceChecker::runLaunchCheckIfNeeded() { co_return; }
QCoro::Task<> TranslationResourceChecker::refresh() { co_return; }
TranslationResourceState TranslationResourceChecker::state(const std::optional<LocalTranslation::Configuration> &) const
{
    return TranslationResourceState::unknown;
}
QString TranslationResourceChecker::label(TranslationResourceState) { return u"尚未检查"_s; }
LocalTranslation::Engine &TranslationResourceChecker::engine() const
{
    return m_engine ? *m_engine : LocalTranslation::Engine::shared();
}
