// The online translation path.
#include "workflow/AppWorkflow.h"

#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "platform/Alerts.h"
#include "settings/DeepSeekKeyStore.h"
#include "settings/SettingsStore.h"

using namespace Qt::StringLiterals;

namespace {

const QString kOfflineMessage = u"DeepSeek 需要联网调用。请先联网，或把翻译方式切回系统翻译。"_s;
const QString kDefaultModel = u"deepseek-v4-flash"_s;

} // namespace

QCoro::Task<> AppWorkflow::translateWithDeepSeek(QString text)
{
    const TranslationRun run = currentRun();
    if (!m_services.connectivityMonitor->isOnline()) {
        setOverlayStatus(u"当前离线"_s);
        setTranslationStatus(u"等待联网"_s);
        setLastErrorMessage(kOfflineMessage);
        handleTranslationFailure(kOfflineMessage);
        showErrorAlert(u"当前离线"_s, kOfflineMessage);
        m_services.alerts->beep();
        co_return;
    }

    setOverlayStatus(u"正在翻译"_s);
    handleTranslationStarted();
    setActiveResultProvider(TranslationProvider::deepseek);

    const TranslationDirectionMode direction = resolvedDirection(text);
    m_services.keyStore->retryIfUnavailable();
    const QString apiKey = m_services.keyStore->loadKey();
    SettingsStore &settings = *m_services.settings;
    const QString model = settings.string(SettingsKeys::deepseekModel).value_or(kDefaultModel);
    const QString systemPrompt = settings.string(SettingsKeys::deepseekSystemPrompt).value_or(QString());
    // The client is a value over a shared session; a copy keeps the call independent of
    // whoever handed it in.
    const DeepSeekTranslator translator = *m_services.deepSeekTranslator;

    // Ends the call with the failure row: status, cleared translation, alert, beep.
    auto fail = [this](const DeepSeekFailure &failure) {
        setOverlayStatus(u"翻译失败"_s);
        const QString message = failure.message();
        handleTranslationFailure(message);
        showErrorAlert(u"DeepSeek 翻译失败"_s, message);
        m_services.alerts->beep();
    };

    // The lines of the selection this call translates; while the call counts, they are
    // also the workflow's lines.
    const QList<OverlayTextSegment> lines = m_sourceSegments;
    if (lines.size() <= 1) {
        const ProtectedTextPayload payload = protectTerms(text);
        const DeepSeekResult<QString> reply =
            co_await translator.translate(payload.text, direction, apiKey, model, systemPrompt, std::nullopt);
        if (!isCurrent(run))
            co_return;
        if (!reply.ok()) {
            fail(reply.failure());
            co_return;
        }
        setOverlayStatus(u"翻译完成"_s);
        handleTranslationSuccess(restoreProtectedTerms(reply.value(), payload.placeholders));
        co_return;
    }

    const ProtectedTextPayload wholePayload = protectTerms(text);
    const DeepSeekResult<QString> whole =
        co_await translator.translate(wholePayload.text, direction, apiKey, model, systemPrompt, std::nullopt);
    if (!isCurrent(run))
        co_return;
    if (!whole.ok()) {
        fail(whole.failure());
        co_return;
    }
    const DeepSeekTranslationContext context{text, restoreProtectedTerms(whole.value(), wholePayload.placeholders)};

    QList<OverlayTextSegment> translatedLines;
    translatedLines.reserve(lines.size());
    for (const OverlayTextSegment &line : lines) {
        const ProtectedTextPayload payload = protectTerms(line.text);
        const DeepSeekResult<QString> reply =
            co_await translator.translate(payload.text, direction, apiKey, model, systemPrompt, context);
        if (!isCurrent(run))
            co_return;
        if (!reply.ok()) {
            fail(reply.failure());
            co_return;
        }
        translatedLines.append(OverlayTextSegment(restoreProtectedTerms(reply.value(), payload.placeholders), line.rect));
    }
    setOverlayStatus(u"翻译完成"_s);
    handleSegmentTranslationSuccess(translatedLines);
}

QCoro::Task<> AppWorkflow::retranslateCurrentSelectionWithDeepSeek()
{
    if (m_sourceText.trimmed().isEmpty())
        co_return;
    co_await translateWithDeepSeek(m_sourceText);
}
