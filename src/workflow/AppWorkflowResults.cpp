// Result handlers, the per-engine cache, copy modes and pinning.
#include "workflow/AppWorkflow.h"

// Filled in with the result handlers.
void AppWorkflow::handleTranslationStarted() {}
void AppWorkflow::handleTranslationSuccess(const QString &) {}
void AppWorkflow::handleSegmentTranslationSuccess(const QList<OverlayTextSegment> &) {}
void AppWorkflow::handleTranslationFailure(const QString &) {}
void AppWorkflow::markActiveResultProvider(TranslationProvider) {}
void AppWorkflow::beginProviderSwitch(TranslationProvider) {}
bool AppWorkflow::canSwitchResultProvider() const { return false; }
bool AppWorkflow::switchToCachedResult(TranslationProvider) { return false; }
void AppWorkflow::copyVisibleTextIfNeeded(const QString &) {}
void AppWorkflow::pinCurrentResult(const QRectF &, bool, bool) {}
void AppWorkflow::dismissTransientOverlays() {}
void AppWorkflow::cacheCurrentResult() {}
void AppWorkflow::copyIfNeeded(std::optional<CopyMode>) {}
void AppWorkflow::copyToPasteboard(const QString &) {}
void AppWorkflow::autoPinCurrentResultIfNeeded() {}
