#include "settings_store/DeepSeekKeyStore.h"

#include "platform/Clock.h"
#include "platform/SecretStore.h"
#include "settings_store/SettingsStore.h"

#include <QCoreApplication>

DeepSeekKeyStore::DeepSeekKeyStore(SecretStore &secrets, SettingsStore &settings, Clock &clock,
                                   QObject *parent)
    : QObject(parent)
    , m_secrets(secrets)
    , m_settings(settings)
    , m_clock(clock)
{
    // A key typed just before quitting is still stored.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DeepSeekKeyStore::writePendingKey);
}

DeepSeekKeyStore::~DeepSeekKeyStore() = default;

void DeepSeekKeyStore::cancelPendingWrite()
{
    m_writeWait.reset();
}

void DeepSeekKeyStore::forgetCachedKey()
{
    m_cachedKey.reset();
    m_lastReadUnavailable = false;
    m_pendingKey.reset();
    cancelPendingWrite();
    m_legacyMoveFailed = false;
}

void DeepSeekKeyStore::retryIfUnavailable()
{
    if (m_lastReadUnavailable && !m_pendingKey)
        m_cachedKey.reset();
    m_legacyMoveFailed = false;
}

QString DeepSeekKeyStore::loadKey()
{
    if (m_cachedKey && !m_cachedKey->isEmpty())
        return *m_cachedKey;

    // Only an empty cached key goes back to the store: a legacy value may have appeared,
    // or an earlier move into the keychain may have failed.
    if (!m_cachedKey) {
        const std::optional<QString> stored = m_secrets.read(account, &m_lastReadUnavailable);
        if (stored && !stored->isEmpty()) {
            m_cachedKey = *stored;
            return *m_cachedKey;
        }
        m_cachedKey = QString();
    }

    SettingsStore &store = m_settings;
    const QString legacy = store.legacyDeepSeekAPIKey();
    if (!legacy.isEmpty()) {
        // A value whose move fails stays where it is and is used from there.
        if (!m_legacyMoveFailed) {
            if (m_secrets.write(account, legacy)) {
                store.remove(SettingsKeys::legacyDeepSeekAPIKey);
                store.sync();
                m_cachedKey = legacy;
            } else {
                m_legacyMoveFailed = true;
            }
        }
        return legacy;
    }
    return QString();
}

void DeepSeekKeyStore::remember(const QString &key)
{
    const bool changed = !m_cachedKey || *m_cachedKey != key;
    m_cachedKey = key;
    m_lastReadUnavailable = false;
    if (changed)
        Q_EMIT keyChanged();
}

void DeepSeekKeyStore::saveKey(const QString &key)
{
    // The newest text wins over one still held back.
    m_pendingKey.reset();
    cancelPendingWrite();

    if (key.isEmpty())
        m_secrets.remove(account);
    else
        m_secrets.write(account, key);
    m_legacyMoveFailed = false;

    SettingsStore &store = m_settings;
    if (store.contains(SettingsKeys::legacyDeepSeekAPIKey)) {
        store.remove(SettingsKeys::legacyDeepSeekAPIKey);
        store.sync();
    }
    remember(key);
}

void DeepSeekKeyStore::saveKeyLater(const QString &key)
{
    m_pendingKey = key;
    // Each change starts the pause over.
    m_writeWait = std::make_unique<QObject>();
    m_clock.callAfter(writeDelay, m_writeWait.get(), [this] {
        // The wait is over; its context goes once this call has returned.
        m_writeWait.release()->deleteLater();
        writePendingKey();
    });
    remember(key);
}

void DeepSeekKeyStore::writePendingKey()
{
    if (!m_pendingKey)
        return;
    const QString key = *m_pendingKey;
    saveKey(key);
}

bool DeepSeekKeyStore::hasPendingKey() const
{
    return m_pendingKey.has_value();
}
