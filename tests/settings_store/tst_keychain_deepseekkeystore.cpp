#include "platform/SecretStore.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"

#include "support/TemporarySettingsStore.h"
#include "support/ManualClock.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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
        m_keychain.remove(DeepSeekKeyStore::account);
        settings().remove(SettingsKeys::legacyDeepSeekAPIKey);
        m_keys = std::make_unique<DeepSeekKeyStore>(m_keychain, settings(), m_clock);
    }

    void noKeyReadsEmpty()
    {
        QCOMPARE(m_keys->loadKey(), QString());
    }

    void savedKeyIsInTheKeychainNotTheSettings()
    {
        m_keys->saveKey(u" sk-test-1 "_s);
        QCOMPARE(m_keys->loadKey(), u" sk-test-1 "_s);
        QCOMPARE(m_keychain.read(DeepSeekKeyStore::account), std::optional<QString>(u" sk-test-1 "_s));

        // A fresh read goes to the keychain again.
        m_keys->forgetCachedKey();
        QCOMPARE(m_keys->loadKey(), u" sk-test-1 "_s);
        QVERIFY(!settingsFileMentions(u"sk-test-1"_s));
    }

    void emptySaveDeletesTheItem()
    {
        m_keys->saveKey(u"sk-test-2"_s);
        m_keys->saveKey(QString());
        QCOMPARE(m_keys->loadKey(), QString());
        QCOMPARE(m_keychain.read(DeepSeekKeyStore::account), std::nullopt);
        m_keys->forgetCachedKey();
        QCOMPARE(m_keys->loadKey(), QString());
    }

    void legacyKeyMovesIntoTheKeychain()
    {
        settings().setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-legacy"_s);
        settings().sync();
        QVERIFY(settingsFileMentions(u"sk-legacy"_s));

        QCOMPARE(m_keys->loadKey(), u"sk-legacy"_s);
        QCOMPARE(m_keychain.read(DeepSeekKeyStore::account), std::optional<QString>(u"sk-legacy"_s));
        QVERIFY(!settings().contains(SettingsKeys::legacyDeepSeekAPIKey));
        QVERIFY(!settingsFileMentions(u"sk-legacy"_s));

        m_keys->forgetCachedKey();
        QCOMPARE(m_keys->loadKey(), u"sk-legacy"_s);
    }

    void keychainItemWinsOverALegacyValue()
    {
        m_keychain.write(DeepSeekKeyStore::account, u"sk-keychain"_s);
        settings().setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-old"_s);
        QCOMPARE(m_keys->loadKey(), u"sk-keychain"_s);
        // Saving removes whatever the settings still held under the key's name.
        m_keys->saveKey(u"sk-new"_s);
        QVERIFY(!settings().contains(SettingsKeys::legacyDeepSeekAPIKey));
    }

    void loadingIsCachedAfterTheFirstRead()
    {
        m_keys->saveKey(u"sk-cached"_s);
        m_keys->forgetCachedKey();
        QCOMPARE(m_keys->loadKey(), u"sk-cached"_s);
        // The item changes behind the store's back; the store keeps what it read.
        m_keychain.write(DeepSeekKeyStore::account, u"sk-elsewhere"_s);
        QCOMPARE(m_keys->loadKey(), u"sk-cached"_s);
    }

    // A field's edits are held in memory at once and reach the keychain once typing pauses
    // for the whole delay after the last of them.
    void keySavedLaterReachesTheKeychain()
    {
        using namespace std::chrono_literals;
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
        QCOMPARE(m_keychain.read(DeepSeekKeyStore::account), std::nullopt);
        m_clock.advance(1ms);
        QTRY_COMPARE_WITH_TIMEOUT(m_keychain.read(DeepSeekKeyStore::account),
                                  std::optional<QString>(u"sk-later"_s), 15000);
        QVERIFY(!m_keys->hasPendingKey());
        QCOMPARE(changes.count(), 2);
        QVERIFY(!settingsFileMentions(u"sk-later"_s));
    }

    void pendingKeyIsWrittenAtQuit()
    {
        m_keys->saveKeyLater(u"sk-quit"_s);
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(!m_keys->hasPendingKey());
        QCOMPARE(m_keychain.read(DeepSeekKeyStore::account), std::optional<QString>(u"sk-quit"_s));
    }
};

QTEST_GUILESS_MAIN(TestDeepSeekKeyStore)
#include "tst_keychain_deepseekkeystore.moc"
