#include "settings/DeepSeekKeyStore.h"

#include "platform/SecretStore.h"
#include "settings/SettingsStore.h"

namespace {
SecretStore *g_secrets = nullptr;
SettingsStore *g_settings = nullptr;
// The key as last read or saved; nullopt until the keychain has been asked.
std::optional<QString> g_cachedKey;
// The last read found the keychain unavailable (locked, slow, not running) rather than
// without the item.
bool g_lastReadUnavailable = false;
// A move of the legacy value into the keychain failed. Reads come with every repaint, so
// the move waits for the next moment the user acts (retryIfUnavailable) or a save.
bool g_legacyMoveFailed = false;
} // namespace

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
    g_legacyMoveFailed = false;
}

void DeepSeekKeyStore::retryIfUnavailable()
{
    if (g_lastReadUnavailable)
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
    const std::optional<QString> legacy = store.string(SettingsKeys::legacyDeepSeekAPIKey);
    if (legacy && !legacy->isEmpty()) {
        // A value whose move fails stays where it is and is used from there.
        if (!g_legacyMoveFailed) {
            if (secrets().write(account, *legacy)) {
                store.remove(SettingsKeys::legacyDeepSeekAPIKey);
                store.sync();
                g_cachedKey = *legacy;
            } else {
                g_legacyMoveFailed = true;
            }
        }
        return *legacy;
    }
    return QString();
}

void DeepSeekKeyStore::saveKey(const QString &key)
{
    if (key.isEmpty())
        secrets().remove(account);
    else
        secrets().write(account, key);
    g_cachedKey = key;
    g_lastReadUnavailable = false;
    g_legacyMoveFailed = false;

    SettingsStore &store = settings();
    if (store.contains(SettingsKeys::legacyDeepSeekAPIKey)) {
        store.remove(SettingsKeys::legacyDeepSeekAPIKey);
        store.sync();
    }
}
