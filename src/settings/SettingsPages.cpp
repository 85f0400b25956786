#include "settings/SettingsPages.h"

#include "settings/FirstRunView.h"
#include "settings/SettingsView.h"
#include "settings/TranslationResourceDownloadView.h"

QWidget *createSettingsPage(SettingsHubTab tab, const SettingsPageServices &services, QWidget *parent)
{
    switch (tab) {
    case SettingsHubTab::gettingStarted:
        return new FirstRunView(services.hotkeyManager, services.translationResourceChecker, parent);
    case SettingsHubTab::preferences:
        return new SettingsView(services.hotkeyManager, services.translationResourceChecker,
                                services.launchAtLoginManager, parent);
    case SettingsHubTab::resources:
        return new TranslationResourceDownloadView(services.translationResourceChecker, parent);
    }
    return nullptr;
}
