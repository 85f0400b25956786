#include "settings_store/DeepSeekKeyStore.h"

#include "platform/Clock.h"
#include "platform/SecretStore.h"
#include "settings_store/SettingsStore.h"

#include <QCoreApplication>
#include <QPointer>

#include <qcoro/qcorosignal.h>

DeepSeekKeyStore::DeepSeekKeyStore(SecretStore &secrets, SettingsStore &settings, Clock &clock,
                                   QObject *parent)
    : QObject(parent)
    , m_secrets(secrets)
    , m_settings(settings)
    , m_clock(clock)
{
    // A key typed just before the session ends is at least handed to the keychain.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DeepSeekKeyStore::writePendingKey);
}

// A read or write still under way holds no pointer to this store once it answers.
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
    m_legacyMoveFailed = false;
    if (m_lastReadUnavailable && !m_pendingKey && !m_reading)
        startReading();
}

void DeepSeekKeyStore::startReading()
{
    m_reading = true;
    // A store that answers at once has finished the read before this assignment.
    m_read = readFromKeychain();
}

QCoro::Task<> DeepSeekKeyStore::readFromKeychain()
{
    QPointer<DeepSeekKeyStore> self(this);
    const quint64 savedBefore = m_savedKeys;
    const SecretRead read = co_await m_secrets.read(account);
    if (!self)
        co_return;
    m_reading = false;
    if (m_savedKeys != savedBefore)
        co_return;
    const QString before = heldKey();
    m_lastReadUnavailable = read.unavailable;
    m_cachedKey = read.text.value_or(QString());
    if (loadKey() != before)
        Q_EMIT keyChanged();
}

QString DeepSeekKeyStore::heldKey() const
{
    if (!m_cachedKey)
        return QString();
    if (!m_cachedKey->isEmpty())
        return *m_cachedKey;
    // No item: a value left in the settings by an older version is the key.
    return m_settings.legacyDeepSeekAPIKey();
}

QString DeepSeekKeyStore::loadKey()
{
    if (!m_cachedKey && !m_reading)
        startReading();
    const QString key = heldKey();
    // The legacy value moves into the keychain once; a value whose move fails stays where
    // it is and is used from there.
    if (m_cachedKey && m_cachedKey->isEmpty() && !key.isEmpty() && !m_legacyMoveFailed && !m_legacyMoving) {
        m_legacyMoving = true;
        queueWrite({key, true});
    }
    return key;
}

QCoro::Task<QString> DeepSeekKeyStore::keyWhenRead()
{
    if (!m_cachedKey && !m_reading)
        startReading();
    if (m_reading) {
        QPointer<DeepSeekKeyStore> self(this);
        co_await *m_read;
        if (!self)
            co_return QString();
    }
    co_return loadKey();
}

void DeepSeekKeyStore::queueWrite(QueuedWrite write)
{
    // Only the newest text matters; one still waiting for its turn is replaced.
    if (m_queuedWrite && m_queuedWrite->movesLegacy)
        m_legacyMoving = false;
    m_queuedWrite = std::move(write);
    if (m_writing)
        return;
    m_writing = true;
    writeQueued();
}

QCoro::Task<> DeepSeekKeyStore::writeQueued()
{
    QPointer<DeepSeekKeyStore> self(this);
    while (m_queuedWrite) {
        const QueuedWrite write = *std::exchange(m_queuedWrite, std::nullopt);
        const quint64 savedBefore = m_savedKeys;
        // Named before it is awaited: GCC mishandles a task made inside a conditional that is
        // awaited directly.
        QCoro::Task<SecretChange> call =
            write.key.isEmpty() ? m_secrets.remove(account) : m_secrets.write(account, write.key);
        const SecretChange change = co_await std::move(call);
        if (!self)
            co_return;
        if (write.movesLegacy) {
            m_legacyMoving = false;
            if (!change.ok()) {
                m_legacyMoveFailed = true;
            } else if (m_savedKeys == savedBefore && m_cachedKey && m_cachedKey->isEmpty()) {
                // Only while the user saved nothing since the move started: a key cleared
                // meanwhile is empty too, and must not come back as the moved value.
                m_settings.remove(SettingsKeys::legacyDeepSeekAPIKey);
                m_settings.sync();
                m_cachedKey = write.key;
            }
        } else if (!m_queuedWrite) {
            // A newer key on its way decides what the user is told.
            setKeepFailure(change.failure);
        }
    }
    m_writing = false;
    Q_EMIT writesSettled();
}

void DeepSeekKeyStore::setKeepFailure(const QString &failure)
{
    if (m_keepFailure == failure)
        return;
    m_keepFailure = failure;
    Q_EMIT keepFailureChanged();
}

QCoro::Task<> DeepSeekKeyStore::finishWriting(std::chrono::milliseconds limit)
{
    writePendingKey();
    if (m_writing)
        co_await qCoro(this, &DeepSeekKeyStore::writesSettled, limit);
}

void DeepSeekKeyStore::remember(const QString &key)
{
    const bool changed = heldKey() != key;
    m_cachedKey = key;
    ++m_savedKeys;
    m_lastReadUnavailable = false;
    if (changed)
        Q_EMIT keyChanged();
}

void DeepSeekKeyStore::saveKey(const QString &key)
{
    // The newest text wins over one still held back.
    m_pendingKey.reset();
    cancelPendingWrite();

    queueWrite({key, false});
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
