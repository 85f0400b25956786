// The trigger and the selection road.
#include "workflow/AppWorkflow.h"

// Filled in with the selection road.
void AppWorkflow::handleHotkeyTrigger() {}
QCoro::Task<> AppWorkflow::processInteractiveSelection() { co_return; }
QCoro::Task<> AppWorkflow::processSelection(QRectF) { co_return; }
void AppWorkflow::showErrorAlert(const QString &, const QString &) {}
TranslationProvider AppWorkflow::currentTranslationProvider() const { return TranslationProvider::apple; }
