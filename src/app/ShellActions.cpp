/*
 * Builds the real shell commands, routed to the shared workflow, the shared settings window and an
 * orderly quit, and picks the settings page.
 */
#include "app/ShellActions.h"

#include "app/OrderlyQuit.h"
#include "app/SettingsWindowController.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QPointer>

ShellActions ShellActions::real(OrderlyQuit &quit)
{
    return {
        [] { AppWorkflow::shared().handleHotkeyTrigger(); },
        [](SettingsHubTab tab) { SettingsWindowController::shared().show(tab); },
        [quit = QPointer(&quit)] {
            // Once the OrderlyQuit object is destroyed, quitting does nothing.
            if (quit)
                quit->quit();
        },
    };
}

void ShellActions::openSettings(const SettingsStore &store) const
{
    showSettings(store.hasCompletedFirstRun() ? SettingsHubTab::preferences : SettingsHubTab::gettingStarted);
}
