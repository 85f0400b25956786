/*
 * Decides what happens at launch and whenever the running application is started again. On launch,
 * the settings hub opens at getting started until the store records first-run setup as completed.
 * A reopen opens settings only when no counted window is on screen. Requests passed on by another
 * start map one-to-one onto the shell actions.
 */
#include "app/AppReopenDelegate.h"

#include "settings_store/SettingsStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

using namespace Qt::StringLiterals;

AppReopenDelegate::AppReopenDelegate(ShellActions actions, SettingsStore &store)
    : m_actions(std::move(actions))
    , m_store(store)
{
}

bool AppReopenDelegate::hasCompletedFirstRun() const
{
    return m_store.hasCompletedFirstRun();
}

void AppReopenDelegate::applicationDidFinishLaunching()
{
    if (!hasCompletedFirstRun())
        m_actions.showSettings(SettingsHubTab::gettingStarted);
}

bool AppReopenDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    // A counted window already on screen means nothing needs opening, and the reopen still reports
    // true.
    if (hasVisibleWindows)
        return true;
    m_actions.openSettings(m_store);
    return true;
}

void AppReopenDelegate::handleRequest(SingleInstance::Request request, const QWidget *settingsWindow)
{
    switch (request) {
    case SingleInstance::Request::reopen:
        // The on-screen check runs here, at the moment the request arrives, rather than being
        // trusted from the caller.
        applicationShouldHandleReopen(hasVisibleWindows(settingsWindow));
        return;
    case SingleInstance::Request::startSelection:
        m_actions.startSelection();
        return;
    case SingleInstance::Request::openSettings:
        m_actions.openSettings(m_store);
        return;
    case SingleInstance::Request::quit:
        m_actions.quit();
        return;
    }
}

bool AppReopenDelegate::hasVisibleWindows(const QWidget *settingsWindow)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        // Hidden or minimised windows never count, whatever they are.
        if (!window->isVisible() || window->isMinimized())
            continue;
        // Only the given settings window, a window named launch-guide and message boxes count;
        // overlays and cards fall through and leave the result false.
        if (window == settingsWindow || window->objectName() == u"launch-guide"
            || qobject_cast<const QMessageBox *>(window))
            return true;
    }
    return false;
}
