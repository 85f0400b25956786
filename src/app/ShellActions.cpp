#include "app/ShellActions.h"

#include "app/SettingsWindowController.h"
#include "workflow/AppWorkflow.h"

#include <QCoreApplication>

ShellActions ShellActions::real()
{
    return {
        [] { AppWorkflow::shared().handleHotkeyTrigger(); },
        [](SettingsHubTab tab) { SettingsWindowController::shared().show(tab); },
        [] { QCoreApplication::quit(); },
    };
}
