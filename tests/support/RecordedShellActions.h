#pragma once

#include "app/ShellActions.h"

#include <QStringList>

// What the shell's commands asked for, in order: "start", "settings:<tab>", "quit".
struct RecordedShellActions {
    QStringList calls;
    ShellActions actions()
    {
        return {[this] { calls.append(QStringLiteral("start")); },
                [this](SettingsHubTab tab) { calls.append(QStringLiteral("settings:") + rawValue(tab)); },
                [this] { calls.append(QStringLiteral("quit")); }};
    }
};
