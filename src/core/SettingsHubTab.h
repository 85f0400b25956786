#pragma once

#include "core/WorkflowTypes.h"

#include <QString>

// The pages of the settings hub, in sidebar order. The raw value is the tab's identifier
// and what is stored under `settingsHubTab`; the label is the page's title.
enum class SettingsHubTab { gettingStarted, preferences, resources };

template<> struct EnumInfo<SettingsHubTab> {
    static constexpr std::array<EnumCase<SettingsHubTab>, 3> cases{{
        {SettingsHubTab::gettingStarted, u"gettingStarted", u"开始使用"},
        {SettingsHubTab::preferences, u"preferences", u"偏好设置"},
        {SettingsHubTab::resources, u"resources", u"翻译资源"},
    }};
};

namespace SettingsHubTabs {
inline QString title(SettingsHubTab tab)
{
    return label(tab);
}
// The symbol drawn beside the title (see platform/Symbols).
QString systemImage(SettingsHubTab tab);
} // namespace SettingsHubTabs
