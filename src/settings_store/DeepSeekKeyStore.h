#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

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
// The keychain answers over D-Bus, as late as the user leaves an unlock prompt open, so
// nothing here waits for it: reads and writes run on, and what they bring arrives by
// keyChanged() and keepFailureChanged(). Whoever needs the stored key itself (a
// translation, a validation) awaits keyWhenRead().
//
// A field that edits the key hands each change to saveKeyLater(): the key is in memory at
// once and reaches the keychain when typing pauses, or earlier through writePendingKey()
// (focus leaves the field, a validation starts, the application quits).
class DeepSeekKeyStore : public QObject
{
    Q_OBJECT
public:
    // Reads and writes the key in `secrets`; a legacy key is looked for in `settings`. The
    // typing pause runs on `clock`.
    DeepSeekKeyStore(SecretStore &secrets, SettingsStore &settings, Clock &clock, QObject *parent = nullptr);
    ~DeepSeekKeyStore() override;

    // The key held in memory, never waiting: the empty text while the first read is still
    // under way (that read starts here if none has).
    QString loadKey();
    // The key once the read under way has answered; starts one when none has been made.
    QCoro::Task<QString> keyWhenRead();
    // Memory at once, keychain now.
    void saveKey(const QString &key);
    // Memory at once, keychain after `writeDelay` without a newer change.
    void saveKeyLater(const QString &key);
    // Writes a key that saveKeyLater() still holds back; nothing when there is none.
    void writePendingKey();
    bool hasPendingKey() const;
    // A write to the keychain is under way.
    bool isWriting() const { return m_writing; }
    // Writes what is held back and waits until the keychain has answered every write, or
    // `limit` has passed: quitting must neither lose a key just typed nor hang on a
    // keychain that does not answer.
    QCoro::Task<> finishWriting(std::chrono::milliseconds limit);
    // Why the newest key could not be kept in the keychain, in words for the user; empty
    // while it is kept (or nothing was saved).
    const QString &keepFailure() const { return m_keepFailure; }
    // After a read that found the keychain unavailable (locked or not yet running at
    // login), the keychain is asked again; a legacy value whose move into the keychain
    // failed is moved again. Called where the user acts, never from a repaint.
    void retryIfUnavailable();
    // Forgets the key held in memory and any write still held back.
    void forgetCachedKey();

    static inline const QString account = QStringLiteral("deepseekAPIKey");
    static inline const QString service = QStringLiteral("Quorvane");
    static constexpr std::chrono::milliseconds writeDelay{1000};

Q_SIGNALS:
    // What loadKey() gives changed: a key saved now or later, or a read that answered.
    void keyChanged();
    void keepFailureChanged();
    // Every write handed to the keychain has been answered.
    void writesSettled();

private:
    struct QueuedWrite {
        QString key;
        // The legacy value on its way into the keychain, not a key the user saved.
        bool movesLegacy = false;
    };

    // What loadKey() gives, without starting anything.
    QString heldKey() const;
    // Memory only; tells observers when the text differs from what was held.
    void remember(const QString &key);
    void startReading();
    QCoro::Task<> readFromKeychain();
    void queueWrite(QueuedWrite write);
    QCoro::Task<> writeQueued();
    void setKeepFailure(const QString &failure);

    // Ends the wait for a typing pause, if one runs.
    void cancelPendingWrite();

    SecretStore &m_secrets;
    SettingsStore &m_settings;
    Clock &m_clock;
    // The context of the running wait for a typing pause: deleting it ends the wait.
    std::unique_ptr<QObject> m_writeWait;
    // The key as last read or saved; nullopt until the keychain has answered or a key
    // was saved.
    std::optional<QString> m_cachedKey;
    // Counts the keys saved into memory: a read that answers after one was saved brings
    // older news and is dropped.
    quint64 m_savedKeys = 0;
    // The read under way, or the last one.
    std::optional<QCoro::Task<>> m_read;
    bool m_reading = false;
    // The last read found the keychain unavailable (locked, slow, not running) rather than
    // without the item.
    bool m_lastReadUnavailable = false;
    // A key saveKeyLater() holds back from the keychain.
    std::optional<QString> m_pendingKey;
    // The next write for the keychain, handed over once the one under way has answered.
    std::optional<QueuedWrite> m_queuedWrite;
    bool m_writing = false;
    QString m_keepFailure;
    // A move of the legacy value into the keychain failed. Reads come with every repaint, so
    // the move waits for the next moment the user acts (retryIfUnavailable) or a save.
    bool m_legacyMoveFailed = false;
    // The legacy value is queued for the keychain or on its way there.
    bool m_legacyMoving = false;
};
