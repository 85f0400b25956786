#pragma once

#include "settings_store/SettingsStore.h"

#include <QTemporaryDir>

namespace TemporarySettingsDetail {
// Made before the store, so the store's file has a folder to live in.
struct Folder {
    QTemporaryDir folder;
};
} // namespace TemporarySettingsDetail

// A settings store over a file in a folder of its own, removed with it: for a test that
// needs a store and nothing else of the services.
class TemporarySettingsStore : private TemporarySettingsDetail::Folder, public SettingsStore
{
public:
    TemporarySettingsStore()
        : SettingsStore(folder.filePath(QStringLiteral("Quorvane.conf")))
    {
    }
};
