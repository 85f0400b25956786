#pragma once

#include "core/SettingsHubTab.h"

#include <functional>

class OrderlyQuit;
class SettingsStore;

// The commands the tray menu, the launch guide and the reopen handler give: start a
// selection, show the settings window on a page, quit. Defaults are the real ones; tests
// record instead.
struct ShellActions {
    std::function<void()> startSelection;
    std::function<void(SettingsHubTab)> showSettings;
    std::function<void()> quit;

    // "打开设置": the preferences once first-run setup is complete, the getting-started page
    // until then, as the store says at the moment of the call.
    void openSettings(const SettingsStore &store) const;

    // Quitting goes through `quit`, as every orderly end of the application does.
    static ShellActions real(OrderlyQuit &quit);
};
