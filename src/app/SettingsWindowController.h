#pragma once

#include "core/SettingsHubTab.h"
#include "settings/SettingsPages.h"

#include <QPointer>
#include <QWidget>

class SettingsHubView;
class SettingsStore;

// Owns the one settings window, which hosts the settings hub. The window is built on the
// first show, kept for the life of the process and only hidden when closed.
class SettingsWindowController
{
public:
    // The application's controller, built at start-up.
    static SettingsWindowController &shared();

    SettingsWindowController(const SettingsPageServices &services, SettingsStore &store);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController &) = delete;
    SettingsWindowController &operator=(const SettingsWindowController &) = delete;

    // Stores the page, builds the window when there is none yet, and brings it to the
    // front, activated.
    void show(SettingsHubTab tab);

    // Empty until the first show.
    QWidget *window() const { return m_window; }
    SettingsHubView *hub() const { return m_hub; }

private:
    void build();

    SettingsPageServices m_services;
    SettingsStore &m_store;
    QPointer<QWidget> m_window;
    SettingsHubView *m_hub = nullptr;
};
