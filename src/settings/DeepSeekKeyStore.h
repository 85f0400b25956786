#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;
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
    // The object that tells views the key changed; the operations stay static.
    static DeepSeekKeyStore &shared();

    static QString loadKey();
    // Memory and keychain at once.
    static void saveKey(const QString &key);
    // Memory at once, keychain after `writeDelay` without a newer change.
    static void saveKeyLater(const QString &key);
    // Writes a key that saveKeyLater() still holds back; nothing when there is none.
    static void writePendingKey();
    static bool hasPendingKey();
    // After a read that found the keychain unavailable (locked or not yet running at
    // login), the next loadKey() asks it again; a legacy value whose move into the
    // keychain failed is moved again. Called where the user acts, never from a repaint.
    static void retryIfUnavailable();

    static inline const QString account = QStringLiteral("deepseekAPIKey");
    static inline const QString service = QStringLiteral("Quorvane");
    static constexpr std::chrono::milliseconds writeDelay{1000};

    // Tests hand in their own secret store and settings; nullptr restores the real ones.
    // Either call forgets the key held in memory and any write still held back.
    static void setBackends(SecretStore *secrets, SettingsStore *settings);
    static void forgetCachedKey();

Q_SIGNALS:
    // The key held in memory changed (saved now or later); not emitted by reads.
    void keyChanged();

private:
    DeepSeekKeyStore();
    static SecretStore &secrets();
    static SettingsStore &settings();
    // Memory only; tells observers when the text differs from what was held.
    static void remember(const QString &key);

    QTimer *m_writeTimer;
};
