#include "app/ShellActions.h"

#include "app/SettingsWindowController.h"
#include "platform/Tasks.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "workflow/AppWorkflow.h"

#include <QCoreApplication>
#include <QPointer>

ShellActions ShellActions::real(DeepSeekKeyStore &keys)
{
    return {
        [] { AppWorkflow::shared().handleHotkeyTrigger(); },
        [](SettingsHubTab tab) { SettingsWindowController::shared().show(tab); },
        [keys = QPointer(&keys)] {
            // A keyring that does not answer holds the quit back a few seconds at most.
            Tasks::startOnMainThread([keys]() -> QCoro::Task<> {
                if (keys)
                    co_await keys->finishWriting(std::chrono::seconds(5));
                QCoreApplication::quit();
            });
        },
    };
}
