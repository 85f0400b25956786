/*
 * Owns the one settings window, built lazily on the first show() from the page services and store
 * it was given, and reachable application-wide through shared(). show() stores the requested tab
 * before anything else, builds the window if needed, then restores, raises and activates it. The
 * window is parentless, so the controller deletes it itself.
 */
#include "app/SettingsWindowController.h"

#include "platform/SharedInstance.h"
#include "services/HotkeyManager.h"
#include "services/LaunchAtLoginManager.h"
#include "settings/SettingsHubView.h"
#include "settings_store/SettingsStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SettingsWindowController &SettingsWindowController::shared()
{
    return SharedInstance<SettingsWindowController>::get();
}

SettingsWindowController::SettingsWindowController(const SettingsPageServices &services, SettingsStore &store)
    : m_services(services)
    , m_store(store)
{
}

SettingsWindowController::~SettingsWindowController()
{
    // Qt frees no parentless window, so it is deleted here, and the hub laid out inside it goes
    // with it.
    delete m_window;
}

void SettingsWindowController::show(SettingsHubTab tab)
{
    // Stored also when the window exists: the hub follows the key and switches page.
    m_store.setSettingsHubTab(tab);
    if (!m_window)
        build();
    // Clearing only the minimized bit keeps any other state, such as maximized, that the window
    // had.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SettingsWindowController::build()
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(u"settings"_s);
    window->setWindowTitle(u"设置"_s);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_hub = new SettingsHubView(m_services, m_store, window);
    layout->addWidget(m_hub);
    window->resize(980, 660);
    // Centred once; afterwards the window stays where the user leaves it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    m_window = window;
}
