#pragma once

#include "core/SettingsHubTab.h"
#include "settings/SettingsPages.h"

#include <QPointer>
#include <QWidget>

class QListWidget;
class QHBoxLayout;
class SettingsStore;

// The content of the settings window: a sidebar of the three pages and the selected page
// beside it. The selection lives only in the settings key `settingsHubTab`; the hub
// follows every write of it, also while it is on screen.
class SettingsHubView : public QWidget
{
    Q_OBJECT
public:
    SettingsHubView(const SettingsPageServices &services, SettingsStore &store, QWidget *parent = nullptr);

    SettingsHubTab selectedTab() const;
    // The page on screen and the tab it was built for.
    QWidget *currentPage() const { return m_page; }
    SettingsHubTab currentPageTab() const { return m_pageTab; }
    QListWidget *sidebar() const { return m_sidebar; }

Q_SIGNALS:
    void pageChanged();

private:
    void followStore();
    void sidebarSelectionChanged();

    SettingsPageServices m_services;
    SettingsStore &m_store;
    QListWidget *m_sidebar;
    // The row holding the page, at its top-left; a stretch takes the rest.
    QHBoxLayout *m_detail;
    QPointer<QWidget> m_page;
    SettingsHubTab m_pageTab = SettingsHubTab::preferences;
    bool m_syncingSidebar = false;
};
