// Result handlers, the per-engine cache, copy modes and pinning.
#include "workflow/AppWorkflow.h"

#include "platform/Pasteboard.h"
#include "settings_store/SettingsStore.h"

using namespace Qt::StringLiterals;

void AppWorkflow::handleTranslationStarted()
{
    setTranslationStatus(u"翻译中"_s);
}

void AppWorkflow::handleTranslationSuccess(const QString &text)
{
    setTranslatedText(text);
    // Only a single line can be laid over its source line from a whole-text result; with
    // several lines the overlay keeps whatever lines it already has.
    if (m_sourceSegments.size() == 1)
        setTranslatedSegments({OverlayTextSegment(text, m_sourceSegments.first().rect)});
    // Cached under the active provider before the copy and the auto-pin, so a later switch back to
    // this engine can show the result again.
    cacheCurrentResult();
    setTranslationStatus(u"翻译完成"_s);
    setProviderSwitchInFlight(std::nullopt);
    copyIfNeeded(m_services.settings->copyMode());
    autoPinCurrentResultIfNeeded();
}

void AppWorkflow::handleSegmentTranslationSuccess(const QList<OverlayTextSegment> &lines)
{
    setTranslatedSegments(lines);
    // The whole text is the translated lines joined, so the cache and the copy get the same text
    // the overlay lays out.
    setTranslatedText(joinedText(lines));
    cacheCurrentResult();
    setTranslationStatus(u"翻译完成"_s);
    setProviderSwitchInFlight(std::nullopt);
    copyIfNeeded(m_services.settings->copyMode());
    autoPinCurrentResultIfNeeded();
}

void AppWorkflow::handleTranslationFailure(const QString &message)
{
    // The cache stays: the other engine's earlier result remains reachable by the switch.
    setTranslatedText(QString());
    setTranslatedSegments({});
    setTranslationStatus(u"翻译失败"_s);
    setLastErrorMessage(message);
    // Clearing the in-flight switch ends any pending provider switch, whichever engine failed.
    setProviderSwitchInFlight(std::nullopt);
}

void AppWorkflow::markActiveResultProvider(TranslationProvider provider)
{
    setActiveResultProvider(provider);
}

void AppWorkflow::beginProviderSwitch(TranslationProvider provider)
{
    setProviderSwitchInFlight(provider);
}

bool AppWorkflow::canSwitchResultProvider() const
{
    return !m_sourceText.trimmed().isEmpty();
}

bool AppWorkflow::switchToCachedResult(TranslationProvider provider)
{
    const auto entry = m_cachedResults.constFind(provider);
    // An entry made for another source text counts as a miss, so the caller has to translate the
    // new selection afresh.
    if (entry == m_cachedResults.constEnd() || entry->sourceText != m_sourceText)
        return false;
    // The entry is copied out first, so nothing the setters below set off can leave it pointing
    // into a changed map.
    const TranslationCacheEntry cached = *entry;
    setActiveResultProvider(provider);
    setTranslatedText(cached.translatedText);
    setTranslatedSegments(cached.translatedSegments);
    setTranslationStatus(u"翻译完成"_s);
    return true;
}

void AppWorkflow::copyVisibleTextIfNeeded(const QString &text)
{
    // Only currentDisplay copies what is shown; the other modes copy at recognition or after
    // translation.
    if (m_services.settings->copyMode() == CopyMode::currentDisplay)
        copyToPasteboard(text);
}

void AppWorkflow::pinCurrentResult(const QRectF &frame, bool showsTranslation, bool isExpanded)
{
    // The frame handed in is the one the overlay shows, enlarged or not, so the card
    // opens at that size and always unexpanded.
    Q_UNUSED(isExpanded);
    // Nothing is pinned without a translation; text that is only whitespace counts as none.
    if (m_translatedText.trimmed().isEmpty())
        return;
    PinnedTranslationSnapshot snapshot;
    snapshot.sourceText = m_sourceText;
    snapshot.translatedText = m_translatedText;
    snapshot.sourceSegments = m_sourceSegments;
    snapshot.translatedSegments = m_translatedSegments;
    snapshot.frame = frame;
    snapshot.prefersLightText = m_prefersLightResultText;
    snapshot.startsWithTranslation = showsTranslation;
    snapshot.isExpanded = false;
    // With no pinned controller the snapshot goes nowhere, yet the transient overlays still close.
    if (m_services.pinnedResultController)
        m_services.pinnedResultController->present(snapshot);
    dismissTransientOverlays();
}

void AppWorkflow::dismissTransientOverlays()
{
    // Whatever is still translating for the overlays that close here has nobody to show
    // its outcome to.
    endCurrentRuns();
    if (m_services.overlayController)
        m_services.overlayController->forceDismiss();
    if (m_services.resultController)
        m_services.resultController->dismiss();
}

void AppWorkflow::cacheCurrentResult()
{
    cacheResult(m_activeResultProvider, m_translatedText, m_translatedSegments);
}

void AppWorkflow::cacheResult(TranslationProvider engine, const QString &translatedText,
                              const QList<OverlayTextSegment> &translatedSegments)
{
    // Empty source or translation is never cached, so a failure, which clears the text, never
    // replaces an engine's earlier entry; a new result for the same engine does replace it.
    if (m_sourceText.isEmpty() || translatedText.isEmpty())
        return;
    m_cachedResults.insert(engine, {m_sourceText, translatedText, translatedSegments});
}

void AppWorkflow::copyIfNeeded(std::optional<CopyMode> mode)
{
    // No mode means nothing is copied.
    if (!mode)
        return;
    switch (*mode) {
    case CopyMode::off:
    case CopyMode::source: // copied when the text was recognised
        return;
    case CopyMode::translated:
        if (!m_translatedText.isEmpty())
            copyToPasteboard(m_translatedText);
        return;
    case CopyMode::currentDisplay:
        // When there is no translation yet, currentDisplay falls back to copying the source.
        if (!m_translatedText.isEmpty())
            copyToPasteboard(m_translatedText);
        else if (!m_sourceText.isEmpty())
            copyToPasteboard(m_sourceText);
        return;
    }
}

void AppWorkflow::copyToPasteboard(const QString &text)
{
    m_services.pasteboard->setText(text);
}

void AppWorkflow::autoPinCurrentResultIfNeeded()
{
    if (!m_services.settings->autoPinResultAfterTranslation())
        return;
    // Auto-pin needs a remembered selection rectangle and a result controller to size the card.
    if (!m_lastSelectionRect || !m_services.resultController)
        return;
    const QRectF selection = *m_lastSelectionRect;
    // For example, two lines in a 200-wide selection use the positioned layout; one line, or a
    // 150-wide selection, does not.
    const bool positioned = m_sourceSegments.size() >= 2 && selection.width() >= 180;
    const QRectF frame = m_services.resultController->defaultResultFrame(selection, m_sourceText, positioned);
    // The auto-pinned card opens showing the translation.
    pinCurrentResult(frame, true, false);
}
