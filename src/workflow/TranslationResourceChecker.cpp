/*
 * Asks the on-device engine about English to Simplified Chinese and the reverse, one after the
 * other, then keeps both states, their labels and the time of the check. Every change goes out
 * through a setter that notifies. refresh holds m_isChecking for the whole check, so a second
 * refresh returns at once, while refreshOrJoin waits on isCheckingChanged until that flag drops.
 * The const state() overload makes no engine call: it answers from the stored states after
 * minimising the configuration's language tags. runLaunchCheckIfNeeded refreshes only when the
 * settings ask for a launch check.
 */
#include "workflow/TranslationResourceChecker.h"

#include "platform/SharedInstance.h"
#include "settings_store/SettingsStore.h"

#include <QLocale>
#include <QPointer>
#include <QTime>

#include <qcoro/qcorosignal.h>

#include <unicode/uloc.h>

using namespace Qt::StringLiterals;

namespace {

// Maps the engine's status one to one; unknown, or any value outside the listed cases, falls to
// the final return.
TranslationResourceState stateFromStatus(LocalTranslation::LanguageStatus status)
{
    switch (status) {
    case LocalTranslation::LanguageStatus::installed:
        return TranslationResourceState::installed;
    case LocalTranslation::LanguageStatus::supported:
        return TranslationResourceState::supported;
    case LocalTranslation::LanguageStatus::unsupported:
        return TranslationResourceState::unsupported;
    case LocalTranslation::LanguageStatus::unknown:
        break;
    }
    return TranslationResourceState::unknown;
}

// The shortest identifier that names the same language ("zh-Hans" → "zh", "en-US" → "en").
// Text ICU cannot read is taken as it stands.
QString minimalIdentifier(const QString &identifier)
{
    const QByteArray tag = identifier.toUtf8();
    char localeId[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t parsed = 0;
    // Both the error and the parsed length are checked: a parsed count below the tag's byte length
    // means only a prefix was read, so the text is returned unchanged rather than a shortened
    // language.
    uloc_forLanguageTag(tag.constData(), localeId, sizeof localeId, &parsed, &status);
    if (U_FAILURE(status) || parsed != tag.size())
        return identifier;

    char minimal[ULOC_FULLNAME_CAPACITY] = {};
    // status carries over from the parse, and a failure at any later step also returns the input
    // as given.
    uloc_minimizeSubtags(localeId, minimal, sizeof minimal, &status);
    if (U_FAILURE(status))
        return identifier;

    char languageTag[ULOC_FULLNAME_CAPACITY] = {};
    // strict is true, so a result that is not a well-formed BCP 47 tag fails here instead of
    // coming back partly converted.
    uloc_toLanguageTag(minimal, languageTag, sizeof languageTag, true, &status);
    if (U_FAILURE(status))
        return identifier;
    return QString::fromUtf8(languageTag);
}

} // namespace

TranslationResourceChecker &TranslationResourceChecker::shared()
{
    return SharedInstance<TranslationResourceChecker>::get();
}

// Until the first refresh, both labels read as not yet checked and the time line as never checked.
TranslationResourceChecker::TranslationResourceChecker(LocalTranslation::Engine &engine,
                                                       SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_settings(settings)
    , m_englishToChineseStatus(label(TranslationResourceState::unknown))
    , m_chineseToEnglishStatus(label(TranslationResourceState::unknown))
    , m_lastCheckedLabel(u"还没有检查过"_s)
{
}

bool TranslationResourceChecker::launchCheckEnabled() const
{
    return m_settings.checksTranslationResourcesOnLaunch();
}

// Without the setting, the task completes at once and nothing changes.
QCoro::Task<> TranslationResourceChecker::runLaunchCheckIfNeeded()
{
    if (launchCheckEnabled())
        co_await refresh();
}

QCoro::Task<> TranslationResourceChecker::refresh()
{
    // A running check makes this a no-op; the caller is not made to wait for it.
    if (m_isChecking)
        co_return;
    setIsChecking(true);

    LocalTranslation::Engine &engine = m_engine;
    // The second direction is asked only after the first has answered.
    const TranslationResourceState englishToChinese = co_await state(engine, u"en"_s, u"zh-Hans"_s);
    const TranslationResourceState chineseToEnglish = co_await state(engine, u"zh-Hans"_s, u"en"_s);

    // Nothing is stored until both answers are in, so state() never mixes a new direction with a
    // stale one. isChecking drops last, after the labels and the time, so a joiner woken by that
    // change reads the fresh values.
    m_englishToChineseState = englishToChinese;
    m_chineseToEnglishState = chineseToEnglish;
    setEnglishToChineseStatus(label(englishToChinese));
    setChineseToEnglishStatus(label(chineseToEnglish));
    // The current time in the default locale's short format, such as hours and minutes.
    setLastCheckedLabel(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    setIsChecking(false);
}

QCoro::Task<> TranslationResourceChecker::refreshOrJoin()
{
    if (!m_isChecking) {
        co_await refresh();
        co_return;
    }
    // The checker lives for the process; the guard only keeps a test's own checker from
    // being read after it has gone.
    QPointer<TranslationResourceChecker> self(this);
    // The flag is read again after each signal, because setIsChecking emits on both true and
    // false. If another check has started by then, the wait goes on; a null self ends it.
    while (self && self->m_isChecking)
        co_await qCoro(self.data(), &TranslationResourceChecker::isCheckingChanged);
}

QCoro::Task<TranslationResourceState> TranslationResourceChecker::state(LocalTranslation::Engine &engine,
                                                                        QString source, QString target)
{
    // source and target are moved into the engine call, and the returned status is mapped as it
    // arrives.
    co_return stateFromStatus(co_await engine.status(std::move(source), std::move(target)));
}

TranslationResourceState
TranslationResourceChecker::state(const std::optional<LocalTranslation::Configuration> &configuration) const
{
    // No configuration, or either side left empty, gives unknown without any tag parsing.
    if (!configuration || !configuration->source || !configuration->target)
        return TranslationResourceState::unknown;
    const QString source = minimalIdentifier(*configuration->source);
    const QString target = minimalIdentifier(*configuration->target);
    // Only prefixes are compared, so any "en…" source with any "zh…" target reads the en→zh state,
    // whatever script or region survives minimising.
    if (source.startsWith(u"en") && target.startsWith(u"zh"))
        return m_englishToChineseState;
    if (source.startsWith(u"zh") && target.startsWith(u"en"))
        return m_chineseToEnglishState;
    return TranslationResourceState::unknown;
}

QString TranslationResourceChecker::label(TranslationResourceState state)
{
    // unknown and any unlisted value get the not-yet-checked wording, which is also the
    // constructor's starting label.
    switch (state) {
    case TranslationResourceState::installed:
        return u"已准备"_s;
    case TranslationResourceState::supported:
        return u"可用，需先准备"_s;
    case TranslationResourceState::unsupported:
        return u"当前不可用"_s;
    case TranslationResourceState::unknown:
        break;
    }
    return u"尚未检查"_s;
}

void TranslationResourceChecker::setEnglishToChineseStatus(const QString &value)
{
    m_englishToChineseStatus = value;
    Q_EMIT englishToChineseStatusChanged();
}

void TranslationResourceChecker::setChineseToEnglishStatus(const QString &value)
{
    m_chineseToEnglishStatus = value;
    Q_EMIT chineseToEnglishStatusChanged();
}

void TranslationResourceChecker::setLastCheckedLabel(const QString &value)
{
    m_lastCheckedLabel = value;
    Q_EMIT lastCheckedLabelChanged();
}

void TranslationResourceChecker::setIsChecking(bool value)
{
    m_isChecking = value;
    Q_EMIT isCheckingChanged();
}
