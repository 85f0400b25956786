#include "settings/DeepSeekKeyStore.h"

#include "platform/SecretStore.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
SecretStore *g_secrets = nullptr;
SettingsStore *g_settings = nullptr;
// The key as last read or saved; nullopt until the keychain has been asked.
std::optional<QString> g_cachedKey;
// The last read found the keychain unavailable (locked, slow, not running) rather than
// without the item.
bool g_lastReadUnavailable = false;
// A key saveKeyLater() holds back from the keychain.
std::optional<QString> g_pendingKey;
// A move of the legacy value into the keychain failed. Reads come with every repaint, so
// the move waits for the next moment the user acts (retryIfUnavailable) or a save.
bool g_legacyMoveFailed = false;
} // namespace

DeepSeekKeyStore::DeepSeekKeyStore()
    : m_writeTimer(new QTimer(this))
{
    m_writeTimer->setSingleShot(true);
    m_writeTimer->setInterval(writeDelay);
    connect(m_writeTimer, &QTimer::timeout, this, &DeepSeekKeyStore::writePendingKey);
    // A key typed just before quitting is still stored.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DeepSeekKeyStore::writePendingKey);
}

DeepSeekKeyStore &DeepSeekKeyStore::shared()
{
    // Never destroyed: its timer must not outlive the event dispatcher in a destructor.
    static DeepSeekKeyStore *store = new DeepSeekKeyStore;
    return *store;
}

SecretStore &DeepSeekKeyStore::secrets()
{
    static KeychainSecretStore keychain(service);
    return g_secrets ? *g_secrets : keychain;
}

SettingsStore &DeepSeekKeyStore::settings()
{
    return g_settings ? *g_settings : SettingsStore::shared();
}

void DeepSeekKeyStore::setBackends(SecretStore *secretStore, SettingsStore *settingsStore)
{
    g_secrets = secretStore;
    g_settings = settingsStore;
    forgetCachedKey();
}

void DeepSeekKeyStore::forgetCachedKey()
{
    g_cachedKey.reset();
    g_lastReadUnavailable = false;
    g_pendingKey.reset();
    shared().m_writeTimer->stop();
    g_legacyMoveFailed = false;
}

void DeepSeekKeyStore::retryIfUnavailable()
{
    if (g_lastReadUnavailable && !g_pendingKey)
        g_cachedKey.reset();
    g_legacyMoveFailed = false;
}

QString DeepSeekKeyStore::loadKey()
{
    if (g_cachedKey && !g_cachedKey->isEmpty())
        return *g_cachedKey;

    // Only an empty cached key goes back to the store: a legacy value may have appeared,
    // or an earlier move into the keychain may have failed.
    if (!g_cachedKey) {
        const std::optional<QString> stored = secrets().read(account, &g_lastReadUnavailable);
        if (stored && !stored->isEmpty()) {
            g_cachedKey = *stored;
            return *g_cachedKey;
        }
        g_cachedKey = QString();
    }

    SettingsStore &store = settings();
    const QString legacy = store.legacyDeepSeekAPIKey();
    if (!legacy.isEmpty()) {
        // A value whose move fails stays where it is and is used from there.
        if (!g_legacyMoveFailed) {
            if (secrets().write(account, legacy)) {
                store.remove(SettingsKeys::legacyDeepSeekAPIKey);
                store.sync();
                g_cachedKey = legacy;
            } else {
                g_legacyMoveFailed = true;
            }
        }
        return legacy;
    }
    return QString();
}

void DeepSeekKeyStore::remember(const QString &key)
{
    const bool changed = !g_cachedKey || *g_cachedKey != key;
    g_cachedKey = key;
    g_lastReadUnavailable = false;
    if (changed)
        Q_EMIT shared().keyChanged();
}

void DeepSeekKeyStore::saveKey(const QString &key)
{
    // The newest text wins over one still held back.
    g_pendingKey.reset();
    shared().m_writeTimer->stop();

    if (key.isEmpty())
        secrets().remove(account);
    else
        secrets().write(account, key);
    g_legacyMoveFailed = false;

    SettingsStore &store = settings();
    if (store.contains(SettingsKeys::legacyDeepSeekAPIKey)) {
        store.remove(SettingsKeys::legacyDeepSeekAPIKey);
        store.sync();
    }
    remember(key);
}

void DeepSeekKeyStore::saveKeyLater(const QString &key)
{
    g_pendingKey = key;
    shared().m_writeTimer->start();
    remember(key);
}

void DeepSeekKeyStore::writePendingKey()
{
    if (!g_pendingKey)
        return;
    const QString key = *g_pendingKey;
    saveKey(key);
}

bool DeepSeekKeyStore::hasPendingKey()
{
    return g_pendingKey.has_value();
}
