#pragma once

#include "core/SettingsHubTab.h"

class DeepSeekKeyStore;
class DeepSeekTranslator;
class HotkeyManager;
class LaunchAtLoginManager;
class PermissionProvider;
class QWidget;
class SettingsStore;
class TranslationResourceChecker;
namespace LocalTranslation {
class Engine;
}

// The objects the settings pages work with; the hub hands them to every page.
struct SettingsPageServices {
    HotkeyManager &hotkeyManager;
    TranslationResourceChecker &translationResourceChecker;
    LaunchAtLoginManager &launchAtLoginManager;
    SettingsStore &settings;
    DeepSeekKeyStore &keyStore;
    PermissionProvider &permissions;
    LocalTranslation::Engine &localEngine;
    // The client the key validation uses; each page works with a copy.
    const DeepSeekTranslator &deepSeekTranslator;
};

// A new page for a tab, owned by parent. The one place that knows which widget serves
// which page.
QWidget *createSettingsPage(SettingsHubTab tab, const SettingsPageServices &services, QWidget *parent);
