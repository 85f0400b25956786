#pragma once

// One preferences page with real managers behind it: a hotkey manager on a recording
// registrar, a resource checker on an in-process engine, launch at login on an autostart
// entry in a scratch folder, the key store on the session's keyring. Settings live in a
// file of the fixture's own, so each test starts from a fresh installation. The typing
// pause and the validation's time-out run on a clock the test moves.

#include "online/DeepSeekTranslator.h"
#include "platform/SecretStore.h"
#include "services/HotkeyManager.h"
#include "services/LaunchAtLoginManager.h"
#include "settings/SettingsView.h"
#include "settings/TranslationSettingsCard.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "workflow/TranslationResourceChecker.h"

#include "support/FakeHotkeyRegistrar.h"
#include "support/FakeLocalEngine.h"
#include "support/ManualClock.h"
#include "support/TemporarySettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

struct PreferencesPageFixture {
    TemporarySettingsStore settings;
    FakeHotkeyRegistrar registrar;
    HotkeyManager hotkeys{registrar, settings};
    FakeLocalEngine engine;
    TranslationResourceChecker checker{engine, settings};
    KeychainSecretStore secrets{DeepSeekKeyStore::service};
    ManualClock clock;
    DeepSeekKeyStore keyStore{secrets, settings, clock};
    QTemporaryDir scratch;
    LaunchAtLoginManager launchAtLogin{scratch.filePath(QStringLiteral("autostart/quorvane.desktop")),
                                       QStringLiteral("/usr/bin/quorvane")};
    std::unique_ptr<SettingsView> page;

    SettingsView &open()
    {
        page = std::make_unique<SettingsView>(hotkeys, checker, launchAtLogin, settings, keyStore,
                                              DeepSeekTranslator(clock));
        page->show();
        return *page;
    }

    template<typename T> T *find(const QString &objectName) const
    {
        return page ? page->findChild<T *>(objectName) : nullptr;
    }

    TranslationSettingsCard &card() const { return *page->translationCard(); }

    // The entry as the user's desktop would leave it after an approval elsewhere.
    bool writeAutostartEntry()
    {
        QDir().mkpath(scratch.filePath(QStringLiteral("autostart")));
        QFile entry(scratch.filePath(QStringLiteral("autostart/quorvane.desktop")));
        return entry.open(QIODevice::WriteOnly)
            && entry.write(LaunchAtLoginManager::entryContents(QStringLiteral("/usr/bin/quorvane"))) > 0;
    }

    QByteArray settingsFile()
    {
        settings.sync();
        QFile file(settings.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
