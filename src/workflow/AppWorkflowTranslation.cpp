// Translating a text with its protected terms, for either engine, and the on-device run.
#include "workflow/AppWorkflow.h"

#include "online/DeepSeekTranslator.h"
#include "workflow/TranslationResourceChecker.h"

// Every on-device failure reads the same to the user, so the engine's own description
// stays out of it.
QCoro::Task<AppWorkflow::EngineReply>
AppWorkflow::localReply(std::shared_ptr<LocalTranslation::Session> session, QString text)
{
    const LocalTranslation::TranslateResult response = co_await session->translate(std::move(text));
    if (response.error)
        co_return EngineReply{std::nullopt, localFailureMessage};
    co_return EngineReply{response.targetText, QString()};
}

bool AppWorkflow::counts(const TranslationRun &run, const std::shared_ptr<const bool> &cancelled) const
{
    if (cancelled && *cancelled)
        return false;
    return isCurrent(run);
}

QCoro::Task<AppWorkflow::ProtectedTranslation>
AppWorkflow::translateProtected(QString text, QList<OverlayTextSegment> lines, LineContext lineContext,
                                EngineRequest request, TranslationRun run,
                                std::shared_ptr<const bool> cancelled)
{
    // Each text goes out with its terms as placeholders and comes back with the terms.
    // Nothing of the workflow is touched after a wait unless the run still counts.
    const auto failed = [](const EngineReply &reply) {
        return ProtectedTranslation{TranslationRunOutcome::failed, reply.failureMessage, std::nullopt, {}};
    };

    // At most one line: the whole text is the translation. Several lines: the whole text
    // goes first only when the engine wants it beside each line.
    const bool wholeTextOnly = lines.size() < 2;
    std::optional<DeepSeekTranslationContext> context;
    if (wholeTextOnly || lineContext == LineContext::wholeText) {
        const ProtectedTextPayload payload = protectTerms(text);
        const EngineReply whole = co_await request(payload.text, std::nullopt);
        if (!counts(run, cancelled))
            co_return ProtectedTranslation{};
        if (!whole.text)
            co_return failed(whole);
        const QString translated = restoreProtectedTerms(*whole.text, payload.placeholders);
        if (wholeTextOnly)
            co_return ProtectedTranslation{TranslationRunOutcome::translated, QString(), translated, {}};
        context = DeepSeekTranslationContext{text, translated};
    }

    QList<OverlayTextSegment> translatedLines;
    translatedLines.reserve(lines.size());
    for (const OverlayTextSegment &line : std::as_const(lines)) {
        const ProtectedTextPayload payload = protectTerms(line.text);
        const EngineReply reply = co_await request(payload.text, context);
        if (!counts(run, cancelled))
            co_return ProtectedTranslation{};
        if (!reply.text)
            co_return failed(reply);
        translatedLines.append(
            OverlayTextSegment(restoreProtectedTerms(*reply.text, payload.placeholders), line.rect));
    }
    co_return ProtectedTranslation{TranslationRunOutcome::translated, QString(), std::nullopt,
                                   translatedLines};
}

void AppWorkflow::reportTranslated(const ProtectedTranslation &result)
{
    if (result.wholeText)
        handleTranslationSuccess(*result.wholeText);
    else
        handleSegmentTranslationSuccess(result.lines);
}

bool AppWorkflow::setAsideUnlessShown(TranslationProvider engine, const ProtectedTranslation &result)
{
    if (m_activeResultProvider == engine)
        return false;
    if (result.outcome != TranslationRunOutcome::translated)
        return true;
    // The lines as the success handlers would make them: a whole-text translation lies over
    // a single source line, and over no line otherwise.
    if (!result.wholeText) {
        cacheResult(engine, joinedText(result.lines), result.lines);
    } else if (m_sourceSegments.size() == 1) {
        cacheResult(engine, *result.wholeText,
                    {OverlayTextSegment(*result.wholeText, m_sourceSegments.first().rect)});
    } else {
        cacheResult(engine, *result.wholeText, {});
    }
    return true;
}

QCoro::Task<TranslationRunOutcome>
AppWorkflow::translateLocally(std::shared_ptr<LocalTranslation::Session> session, TranslationRequest request,
                              std::shared_ptr<const bool> cancelled)
{
    const TranslationRun run = currentRun();
    markActiveResultProvider(TranslationProvider::apple);
    handleTranslationStarted();

    const std::optional<LocalTranslation::Error> preparation = co_await session->prepareTranslation();
    if (!counts(run, cancelled))
        co_return TranslationRunOutcome::stale;
    if (preparation) {
        const ProtectedTranslation failure{
            TranslationRunOutcome::failed, localFailureMessage, std::nullopt, {}};
        if (setAsideUnlessShown(TranslationProvider::apple, failure))
            co_return TranslationRunOutcome::setAside;
        handleTranslationFailure(localFailureMessage);
        co_await explainLocalFailure(request, run, cancelled);
        co_return TranslationRunOutcome::failed;
    }

    // The whole text is the request's own, not whatever the workflow shows by now; the
    // lines are the workflow's as they are once the session is ready. The engine gets
    // each line alone.
    const EngineRequest localRequest = [session](QString text, std::optional<DeepSeekTranslationContext>) {
        return localReply(session, std::move(text));
    };
    const ProtectedTranslation result = co_await translateProtected(
        request.sourceText, m_sourceSegments, LineContext::none, localRequest, run, cancelled);
    if (result.outcome == TranslationRunOutcome::stale)
        co_return TranslationRunOutcome::stale;
    if (setAsideUnlessShown(TranslationProvider::apple, result))
        co_return TranslationRunOutcome::setAside;
    if (result.outcome == TranslationRunOutcome::failed) {
        handleTranslationFailure(result.failureMessage);
        co_await explainLocalFailure(request, run, cancelled);
    } else if (result.outcome == TranslationRunOutcome::translated)
        reportTranslated(result);
    co_return result.outcome;
}

QCoro::Task<> AppWorkflow::explainLocalFailure(TranslationRequest request, TranslationRun run,
                                               std::shared_ptr<const bool> cancelled)
{
    // The answer the road trusted may be older than the service's going down; a card with
    // only the recognised text would not say why.
    co_await m_services.resourceChecker->refreshOrJoin();
    if (!counts(run, cancelled))
        co_return;
    if (const auto failure = resourceFailureMessage(request.configuration))
        refuseDirection(*failure);
}
