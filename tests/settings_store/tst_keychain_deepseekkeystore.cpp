#include "platform/SecretStore.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"

#include "support/KeyringCalls.h"
#include "support/ManualClock.h"
#include "support/PendingTask.h"
#include "support/TemporarySettingsStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs against the real Secret Service: a gnome-keyring in this test's private D-Bus
// session, unlocked before the test starts.
class TestDeepSeekKeyStore : public QObject
{
    Q_OBJECT

private:
    TemporarySettingsStore m_settings;
    SettingsStore &settings() { return m_settings; }
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};
    // The typing pause ends only when a test moves this clock.
    ManualClock m_clock;
    std::unique_ptr<DeepSeekKeyStore> m_keys;

    std::optional<QString> keyring() { return KeyringCalls::read(m_keychain, DeepSeekKeyStore::account); }

    QString key() { return KeyringCalls::keyWhenRead(*m_keys); }
    bool settle() { return KeyringCalls::settle(*m_keys); }

    bool settingsFileMentions(const QString &text)
    {
        settings().sync();
        QFile file(settings().fileName());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        return QString::fromUtf8(file.readAll()).contains(text);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(KeyringCalls::remove(m_keychain, DeepSeekKeyStore::account));
        settings().remove(SettingsKeys::legacyDeepSeekAPIKey);
        m_keys = std::make_unique<DeepSeekKeyStore>(m_keychain, settings(), m_clock);
    }

    void noKeyReadsEmpty()
    {
        QCOMPARE(key(), QString());
        QCOMPARE(m_keys->loadKey(), QString());
    }

    // The read made at start answers later; what it brings is announced, never written.
    void keyReadAtStartArrivesByTheChangeSignal()
    {
        QVERIFY(KeyringCalls::write(m_keychain, DeepSeekKeyStore::account, u"sk-start"_s));
        QSignalSpy changes(m_keys.get(), &DeepSeekKeyStore::keyChanged);
        QCOMPARE(m_keys->loadKey(), QString());
        QVERIFY(changes.wait(20000));
        QCOMPARE(m_keys->loadKey(), u"sk-start"_s);
        QCOMPARE(changes.count(), 1);
        QVERIFY(!m_keys->isWriting());
    }

    // A key saved while the read is still out is newer than what the read brings.
    void keySavedDuringTheFirstReadWins()
    {
        QVERIFY(KeyringCalls::write(m_keychain, DeepSeekKeyStore::account, u"sk-old"_s));
        QCOMPARE(m_keys->loadKey(), QString());
        m_keys->saveKey(u"sk-typed"_s);
        QCOMPARE(key(), u"sk-typed"_s);
        QVERIFY(settle());
        QCOMPARE(m_keys->loadKey(), u"sk-typed"_s);
        QCOMPARE(keyring(), std::optional<QString>(u"sk-typed"_s));
        QCOMPARE(m_keys->keepFailure(), QString());
    }

    void savedKeyIsInTheKeychainNotTheSettings()
    {
        m_keys->saveKey(u" sk-test-1 "_s);
        QCOMPARE(m_keys->loadKey(), u" sk-test-1 "_s);
        QVERIFY(settle());
        QCOMPARE(keyring(), std::optional<QString>(u" sk-test-1 "_s));

        // A fresh read goes to the keychain again.
        m_keys->forgetCachedKey();
        QCOMPARE(key(), u" sk-test-1 "_s);
        QVERIFY(!settingsFileMentions(u"sk-test-1"_s));
    }

    void emptySaveDeletesTheItem()
    {
        m_keys->saveKey(u"sk-test-2"_s);
        m_keys->saveKey(QString());
        QCOMPARE(m_keys->loadKey(), QString());
        QVERIFY(settle());
        QCOMPARE(keyring(), std::nullopt);
        m_keys->forgetCachedKey();
        QCOMPARE(key(), QString());
    }

    void legacyKeyMovesIntoTheKeychain()
    {
        settings().setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-legacy"_s);
        settings().sync();
        QVERIFY(settingsFileMentions(u"sk-legacy"_s));

        QCOMPARE(key(), u"sk-legacy"_s);
        QVERIFY(settle());
        QCOMPARE(keyring(), std::optional<QString>(u"sk-legacy"_s));
        QVERIFY(!settings().contains(SettingsKeys::legacyDeepSeekAPIKey));
        QVERIFY(!settingsFileMentions(u"sk-legacy"_s));

        m_keys->forgetCachedKey();
        QCOMPARE(key(), u"sk-legacy"_s);
    }

    void keychainItemWinsOverALegacyValue()
    {
        QVERIFY(KeyringCalls::write(m_keychain, DeepSeekKeyStore::account, u"sk-keychain"_s));
        settings().setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-old"_s);
        QCOMPARE(key(), u"sk-keychain"_s);
        // Saving removes whatever the settings still held under the key's name.
        m_keys->saveKey(u"sk-new"_s);
        QVERIFY(!settings().contains(SettingsKeys::legacyDeepSeekAPIKey));
        QVERIFY(settle());
    }

    void loadingIsCachedAfterTheFirstRead()
    {
        m_keys->saveKey(u"sk-cached"_s);
        QVERIFY(settle());
        m_keys->forgetCachedKey();
        QCOMPARE(key(), u"sk-cached"_s);
        // The item changes behind the store's back; the store keeps what it read.
        QVERIFY(KeyringCalls::write(m_keychain, DeepSeekKeyStore::account, u"sk-elsewhere"_s));
        QCOMPARE(m_keys->loadKey(), u"sk-cached"_s);
    }

    // A field's edits are held in memory at once and reach the keychain once typing pauses
    // for the whole delay after the last of them.
    void keySavedLaterReachesTheKeychain()
    {
        using namespace std::chrono_literals;
        QCOMPARE(key(), QString());
        QSignalSpy changes(m_keys.get(), &DeepSeekKeyStore::keyChanged);
        m_keys->saveKeyLater(u"sk-l"_s);
        m_clock.advance(DeepSeekKeyStore::writeDelay - 400ms);
        m_keys->saveKeyLater(u"sk-later"_s);
        QCOMPARE(m_keys->loadKey(), u"sk-later"_s);
        QCOMPARE(changes.count(), 2);
        // The same text again is no change.
        m_keys->saveKeyLater(u"sk-later"_s);
        QCOMPARE(changes.count(), 2);
        QVERIFY(m_keys->hasPendingKey());

        // The first change's pause has run out, the last one's not yet.
        m_clock.advance(DeepSeekKeyStore::writeDelay - 1ms);
        QCoreApplication::processEvents();
        QVERIFY(m_keys->hasPendingKey());
        QVERIFY(!m_keys->isWriting());
        QCOMPARE(keyring(), std::nullopt);
        m_clock.advance(1ms);
        QTRY_VERIFY(!m_keys->hasPendingKey());
        QVERIFY(settle());
        QCOMPARE(keyring(), std::optional<QString>(u"sk-later"_s));
        QCOMPARE(changes.count(), 2);
        QVERIFY(!settingsFileMentions(u"sk-later"_s));
    }

    // Quitting lets a key still held back reach the keyring first.
    void finishingWritesHandsOverAHeldKey()
    {
        m_keys->saveKeyLater(u"sk-quit"_s);
        PendingTask<void> finishing(m_keys->finishWriting(std::chrono::seconds(20)));
        QVERIFY(!m_keys->hasPendingKey());
        QVERIFY(finishing.wait(30000));
        QVERIFY(!m_keys->isWriting());
        QCOMPARE(keyring(), std::optional<QString>(u"sk-quit"_s));
    }
};

QTEST_GUILESS_MAIN(TestDeepSeekKeyStore)
#include "tst_keychain_deepseekkeystore.moc"
