// The online translation path.
#include "workflow/AppWorkflow.h"

#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "platform/Alerts.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"

using namespace Qt::StringLiterals;

namespace {

const QString kOfflineMessage = u"DeepSeek 需要联网调用。请先联网，或把翻译方式切回系统翻译。"_s;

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
    // The keyring may still be answering the read made at start (or an unlock prompt may
    // be open): "no key" is only said once it has answered.
    const QString apiKey = co_await m_services.keyStore->keyWhenRead();
    if (!isCurrent(run))
        co_return;
    SettingsStore &settings = *m_services.settings;
    const QString model = settings.deepseekModel();
    const QString systemPrompt = settings.deepseekSystemPrompt();
    // The client is a value over a shared session; a copy keeps the call independent of
    // whoever handed it in.
    const DeepSeekTranslator translator = *m_services.deepSeekTranslator;

    const EngineRequest request = [translator, direction, apiKey, model,
                                   systemPrompt](QString protectedText,
                                                 std::optional<DeepSeekTranslationContext> context) {
        return deepSeekReply(translator, std::move(protectedText), direction, apiKey, model, systemPrompt,
                             std::move(context));
    };
    // Nothing but the ticket ends this call early.
    const std::shared_ptr<const bool> cancelled;
    // The lines of the selection this call translates; while the call counts, they are
    // also the workflow's lines. Each line goes beside the whole text and its translation.
    const ProtectedTranslation result =
        co_await translateProtected(text, m_sourceSegments, LineContext::wholeText, request, run, cancelled);
    // After a switch to the on-device engine, this reply is only kept for a switch back:
    // no status, alert or beep for an engine the user has left.
    if (result.outcome != TranslationRunOutcome::stale
        && setAsideUnlessShown(TranslationProvider::deepseek, result))
        co_return;
    switch (result.outcome) {
    case TranslationRunOutcome::stale:
    case TranslationRunOutcome::setAside:
        co_return;
    case TranslationRunOutcome::failed:
        // The failure row: status, cleared translation, alert, beep.
        setOverlayStatus(u"翻译失败"_s);
        handleTranslationFailure(result.failureMessage);
        showErrorAlert(u"DeepSeek 翻译失败"_s, result.failureMessage);
        m_services.alerts->beep();
        co_return;
    case TranslationRunOutcome::translated:
        setOverlayStatus(u"翻译完成"_s);
        reportTranslated(result);
        co_return;
    }
}

QCoro::Task<AppWorkflow::EngineReply>
AppWorkflow::deepSeekReply(DeepSeekTranslator translator, QString text, TranslationDirectionMode direction,
                           QString apiKey, QString model, QString systemPrompt,
                           std::optional<DeepSeekTranslationContext> context)
{
    const DeepSeekResult<QString> reply =
        co_await translator.translate(std::move(text), direction, std::move(apiKey), std::move(model),
                                      std::move(systemPrompt), std::move(context));
    if (!reply.ok())
        co_return EngineReply{std::nullopt, reply.failure().message()};
    co_return EngineReply{reply.value(), QString()};
}

QCoro::Task<> AppWorkflow::retranslateCurrentSelectionWithDeepSeek()
{
    if (m_sourceText.trimmed().isEmpty())
        co_return;
    co_await translateWithDeepSeek(m_sourceText);
}
