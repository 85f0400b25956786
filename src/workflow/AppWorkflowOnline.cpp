// The online translation path.
#include "workflow/AppWorkflow.h"

// Filled in with the online engine.
QCoro::Task<> AppWorkflow::translateWithDeepSeek(QString) { co_return; }
QCoro::Task<> AppWorkflow::retranslateCurrentSelectionWithDeepSeek() { co_return; }
