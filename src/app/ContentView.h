#pragma once

#include "app/ShellActions.h"
#include "workflow/PermissionState.h"

#include <QObject>

class HotkeyManager;
class QAction;
class QMenu;
class PermissionProvider;
class SettingsStore;

// What the tray item shows: the name, whether first-run setup is still open, the
// shortcut and the screen-recording permission, the three commands and a hint on the
// result overlay. Built as a menu whose information lines are disabled entries.
class ContentView : public QObject
{
    Q_OBJECT
public:
    ContentView(HotkeyManager &hotkeyManager, SettingsStore &store, PermissionProvider &permissions,
                ShellActions actions, QObject *parent = nullptr);
    ~ContentView() override;

    QMenu *menu() const { return m_menu; }
    QAction *statusAction() const { return m_status; }
    QAction *shortcutTagAction() const { return m_shortcutTag; }
    QAction *permissionTagAction() const { return m_permissionTag; }
    QAction *startAction() const { return m_start; }
    QAction *settingsAction() const { return m_settings; }
    QAction *quitAction() const { return m_quit; }

    // Reads the permission again (on each appearance and each activation).
    void refreshPermission();

private:
    void updateStatus();
    void updateShortcutTag();

    HotkeyManager &m_hotkeyManager;
    SettingsStore &m_store;
    PermissionProvider &m_permissions;
    ShellActions m_actions;
    PermissionState m_screenRecordingState;
    QMenu *m_menu;
    QAction *m_status = nullptr;
    QAction *m_shortcutTag = nullptr;
    QAction *m_permissionTag = nullptr;
    QAction *m_start = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_quit = nullptr;
};
