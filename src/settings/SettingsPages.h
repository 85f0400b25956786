#pragma once

#include "core/SettingsHubTab.h"

class HotkeyManager;
class LaunchAtLoginManager;
class QWidget;
class TranslationResourceChecker;

// The shared objects the settings pages work with; the hub hands them to every page.
struct SettingsPageServices {
    HotkeyManager &hotkeyManager;
    TranslationResourceChecker &translationResourceChecker;
    LaunchAtLoginManager &launchAtLoginManager;
};

// A new page for a tab, owned by parent. The one place that knows which widget serves
// which page.
QWidget *createSettingsPage(SettingsHubTab tab, const SettingsPageServices &services, QWidget *parent);
