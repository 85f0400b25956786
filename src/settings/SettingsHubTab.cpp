/*
 * Maps each settings hub tab to its symbol name and resolves the tab to select from the stored raw
 * string.
 */
#include "settings/SettingsHubTab.h"

#include "settings/SettingsStore.h"

using namespace Qt::StringLiterals;

namespace SettingsHubTabs {

QString systemImage(SettingsHubTab tab)
{
    switch (tab) {
    case SettingsHubTab::gettingStarted:
        return u"wand.and.stars"_s;
    case SettingsHubTab::preferences:
        return u"slider.horizontal.3"_s;
    case SettingsHubTab::resources:
        return u"square.and.arrow.down.on.square"_s;
    }
    // Reached only for a value outside the enumerators; it gives an empty symbol name.
    return {};
}

// An absent key and an unrecognised raw string both fall back to the preferences tab.
SettingsHubTab selected(const std::optional<QString> &stored)
{
    if (!stored)
        return SettingsHubTab::preferences;
    return fromRaw<SettingsHubTab>(*stored).value_or(SettingsHubTab::preferences);
}

SettingsHubTab selected(const SettingsStore &store)
{
    // Reads the key as a string and applies the same fallback.
    return selected(store.string(SettingsKeys::settingsHubTab));
}

} // namespace SettingsHubTabs
