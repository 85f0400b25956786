#pragma once

// One preferences page with real managers behind it: a hotkey manager on a recording
// registrar, a resource checker on an in-process engine, launch at login on an autostart
// entry in a scratch folder, the key store on the session's keyring. Settings live in the
// test's own configuration folder. The typing pause and the validation's time-out run on a
// clock the test moves.

#include "services/HotkeyManager.h"
#include "services/LaunchAtLoginManager.h"
#include "online/DeepSeekTranslator.h"
#include "platform/SecretStore.h"
#include "settings/DeepSeekKeyStore.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsView.h"
#include "settings/TranslationSettingsCard.h"
#include "workflow/TranslationResourceChecker.h"

#include "support/FakeHotkeyRegistrar.h"
#include "support/FakeLocalEngine.h"
#include "support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

struct PreferencesPageFixture {
    FakeHotkeyRegistrar registrar;
    HotkeyManager hotkeys{registrar, SettingsStore::shared()};
    FakeLocalEngine engine;
    TranslationResourceChecker checker{engine, SettingsStore::shared()};
    KeychainSecretStore secrets{DeepSeekKeyStore::service};
    ManualClock clock;
    DeepSeekKeyStore keyStore{secrets, SettingsStore::shared(), clock};
    QTemporaryDir scratch;
    LaunchAtLoginManager launchAtLogin{scratch.filePath(QStringLiteral("autostart/quorvane.desktop")),
                                       QStringLiteral("/usr/bin/quorvane")};
    std::unique_ptr<SettingsView> page;

    // Every key the page reads or writes, removed so each test starts from a fresh
    // installation.
    static void clearSettings()
    {
        SettingsStore &store = SettingsStore::shared();
        for (const QString &key :
             {SettingsKeys::hasCompletedFirstRun, SettingsKeys::settingsHubTab,
              SettingsKeys::checksTranslationResourcesOnLaunch, SettingsKeys::translationProvider,
              SettingsKeys::translationDirectionMode, SettingsKeys::copyMode,
              SettingsKeys::autoPinResultAfterTranslation, SettingsKeys::overlayDimLevel, SettingsKeys::deepseekModel,
              SettingsKeys::deepseekSystemPrompt, SettingsKeys::protectedTermsRaw,
              SettingsKeys::deepseekValidatedModels, SettingsKeys::legacyDeepSeekAPIKey})
            store.remove(key);
    }

    SettingsView &open()
    {
        page = std::make_unique<SettingsView>(hotkeys, checker, launchAtLogin, SettingsStore::shared(),
                                              keyStore, DeepSeekTranslator(clock));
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

    static QByteArray settingsFile()
    {
        SettingsStore::shared().sync();
        QFile file(SettingsStore::shared().fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
