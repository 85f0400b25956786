#pragma once

#include "core/SettingsHubTab.h"

#include <functional>

class DeepSeekKeyStore;

// The commands the tray menu, the launch guide and the reopen handler give: start a
// selection, show the settings window on a page, quit. Defaults are the real ones; tests
// record instead.
struct ShellActions {
    std::function<void()> startSelection;
    std::function<void(SettingsHubTab)> showSettings;
    std::function<void()> quit;

    // Quitting first lets `keys` hand a key just typed to the keyring.
    static ShellActions real(DeepSeekKeyStore &keys);
};
