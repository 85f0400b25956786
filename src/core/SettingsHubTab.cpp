/*
 * Maps each settings hub tab to the name of the symbol drawn beside its title.
 */
#include "core/SettingsHubTab.h"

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
    // Reached only by a value outside the three enumerators, which gets an empty name.
    return {};
}

} // namespace SettingsHubTabs
