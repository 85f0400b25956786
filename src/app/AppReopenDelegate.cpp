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
    if (hasVisibleWindows)
        return true;
    m_actions.showSettings(hasCompletedFirstRun() ? SettingsHubTab::preferences
                                                  : SettingsHubTab::gettingStarted);
    return true;
}

bool AppReopenDelegate::hasVisibleWindows(const QWidget *settingsWindow)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (!window->isVisible() || window->isMinimized())
            continue;
        if (window == settingsWindow || window->objectName() == u"launch-guide"
            || qobject_cast<const QMessageBox *>(window))
            return true;
    }
    return false;
}
