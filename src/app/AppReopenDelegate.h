#pragma once

#include "app/ShellActions.h"
#include "app/SingleInstance.h"

class SettingsStore;
class QWidget;

// Opens the settings window when the application has finished launching for a user who
// has not completed first-run setup, and when the running application is started again
// while none of its windows is on screen. Runs the tray menu's commands another start
// asks for.
class AppReopenDelegate
{
public:
    AppReopenDelegate(ShellActions actions, SettingsStore &store);

    void applicationDidFinishLaunching();
    // Always true: the reopen has been handled.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // A request handed over by another start, or this start's own: the reopen, or one of
    // the menu's commands run as the menu runs it.
    void handleRequest(SingleInstance::Request request, const QWidget *settingsWindow);

    // Whether a window that counts for a reopen is on screen: the settings window, the
    // launch guide or an alert. Overlays and pinned cards do not count.
    static bool hasVisibleWindows(const QWidget *settingsWindow);

private:
    bool hasCompletedFirstRun() const;

    ShellActions m_actions;
    SettingsStore &m_store;
};
