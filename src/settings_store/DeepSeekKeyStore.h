#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class SecretStore;
class SettingsStore;

// The DeepSeek API key lives in the Secret Service (service "Quorvane", item
// `deepseekAPIKey`), never in the settings file. The key is read from the keychain
// once and then kept in memory, so loadKey() is cheap enough for every repaint.
//
// The keychain answers over D-Bus and every write waits for it, so a field that edits the
// key hands each change to saveKeyLater(): the key is in memory at once and reaches the
// keychain when typing pauses, or earlier through writePendingKey() (focus leaves the
// field, a validation starts, the application quits).
class DeepSeekKeyStore : public QObject
{
    Q_OBJECT
public:
    // Reads and writes the key in `secrets`; a legacy key is looked for in `settings`. The
    // typing pause runs on `clock`.
    DeepSeekKeyStore(SecretStore &secrets, SettingsStore &settings, Clock &clock, QObject *parent = nullptr);
    ~DeepSeekKeyStore() override;

    QString loadKey();
    // Memory and keychain at once.
    void saveKey(const QString &key);
    // Memory at once, keychain after `writeDelay` without a newer change.
    void saveKeyLater(const QString &key);
    // Writes a key that saveKeyLater() still holds back; nothing when there is none.
    void writePendingKey();
    bool hasPendingKey() const;
    // After a read that found the keychain unavailable (locked or not yet running at
    // login), the next loadKey() asks it again; a legacy value whose move into the
    // keychain failed is moved again. Called where the user acts, never from a repaint.
    void retryIfUnavailable();
    // Forgets the key held in memory and any write still held back.
    void forgetCachedKey();

    static inline const QString account = QStringLiteral("deepseekAPIKey");
    static inline const QString service = QStringLiteral("Quorvane");
    static constexpr std::chrono::milliseconds writeDelay{1000};

Q_SIGNALS:
    // The key held in memory changed (saved now or later); not emitted by reads.
    void keyChanged();

private:
    // Memory only; tells observers when the text differs from what was held.
    void remember(const QString &key);

    // Ends the wait for a typing pause, if one runs.
    void cancelPendingWrite();

    SecretStore &m_secrets;
    SettingsStore &m_settings;
    Clock &m_clock;
    // The context of the running wait for a typing pause: deleting it ends the wait.
    std::unique_ptr<QObject> m_writeWait;
    // The key as last read or saved; nullopt until the keychain has been asked.
    std::optional<QString> m_cachedKey;
    // The last read found the keychain unavailable (locked, slow, not running) rather than
    // without the item.
    bool m_lastReadUnavailable = false;
    // A key saveKeyLater() holds back from the keychain.
    std::optional<QString> m_pendingKey;
    // A move of the legacy value into the keychain failed. Reads come with every repaint, so
    // the move waits for the next moment the user acts (retryIfUnavailable) or a save.
    bool m_legacyMoveFailed = false;
};
