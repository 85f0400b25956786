/*
 * Maps each settings hub tab to a freshly built page widget, handing each page only the services
 * from the shared bundle that its constructor takes. Every call builds a new widget, so the caller
 * is responsible for replacing and disposing of the previous page.
 */
#include "settings/SettingsPages.h"

#include "online/DeepSeekTranslator.h"
#include "settings/FirstRunView.h"
#include "settings/SettingsView.h"
#include "settings/TranslationResourceDownloadView.h"

QWidget *createSettingsPage(SettingsHubTab tab, const SettingsPageServices &services, QWidget *parent)
{
    switch (tab) {
    case SettingsHubTab::gettingStarted:
        return new FirstRunView(services.hotkeyManager, services.translationResourceChecker,
                                services.settings, services.permissions, parent);
    case SettingsHubTab::preferences:
        return new SettingsView(services.hotkeyManager, services.translationResourceChecker,
                                services.launchAtLoginManager, services.settings, services.keyStore,
                                services.deepSeekTranslator, parent);
    case SettingsHubTab::resources:
        return new TranslationResourceDownloadView(services.translationResourceChecker, services.localEngine,
                                                   parent);
    }
    // Reached only when the tab holds a value outside the three listed cases; the caller then gets
    // no page.
    return nullptr;
}
