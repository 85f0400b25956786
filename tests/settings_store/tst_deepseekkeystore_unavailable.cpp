#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"

#include "support/Fakes.h"
#include "support/KeyringCalls.h"
#include "support/ManualClock.h"
#include "support/TemporarySettingsStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Without a Secret Service the key store reads no key, says why a saved key could not be
// kept and never puts the key into the settings file.
class TestDeepSeekKeyStoreUnavailable : public QObject
{
    Q_OBJECT

    TemporarySettingsStore m_settings;
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};
    ManualClock m_clock;
    std::unique_ptr<DeepSeekKeyStore> m_keys;

    QString key() { return KeyringCalls::keyWhenRead(*m_keys); }
    bool settle() { return KeyringCalls::settle(*m_keys); }

private Q_SLOTS:
    void init()
    {
        m_keys = std::make_unique<DeepSeekKeyStore>(m_keychain, m_settings, m_clock);
        m_settings.remove(SettingsKeys::legacyDeepSeekAPIKey);
    }

    // The stores a test made its key store over end with the test.
    void cleanup() { m_keys.reset(); }

    void noSecretServiceOnTheBus()
    {
        // This test runs without any D-Bus session.
        QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        QCOMPARE(key(), QString());
        QSignalSpy failures(m_keys.get(), &DeepSeekKeyStore::keepFailureChanged);
        m_keys->saveKey(u"sk-nowhere"_s);
        QVERIFY(settle());
        // Used for this session, and the user is told it will not outlive it.
        QCOMPARE(m_keys->loadKey(), u"sk-nowhere"_s);
        QVERIFY(!m_keys->keepFailure().isEmpty());
        QCOMPARE(failures.count(), 1);
        m_settings.sync();
        QFile file(m_settings.fileName());
        if (file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains("sk-nowhere"));
    }

    // Only the newest key's fate is shown: a key kept after a refused one clears the line,
    // and a legacy value that could not move says nothing (it is kept where it was).
    void keepFailureFollowsTheNewestWrite()
    {
        FakeSecretStore secrets;
        secrets.failWrites = true;
        m_keys = std::make_unique<DeepSeekKeyStore>(secrets, m_settings, m_clock);
        m_keys->saveKey(u"sk-refused"_s);
        QCOMPARE(m_keys->keepFailure(), u"没有找到可用的系统钥匙环服务。"_s);
        QVERIFY(!secrets.items.contains(DeepSeekKeyStore::account));

        secrets.failWrites = false;
        m_keys->saveKey(u"sk-kept"_s);
        QCOMPARE(m_keys->keepFailure(), QString());
        QCOMPARE(secrets.items.value(DeepSeekKeyStore::account), u"sk-kept"_s);

        FakeSecretStore refusing;
        refusing.failWrites = true;
        m_keys = std::make_unique<DeepSeekKeyStore>(refusing, m_settings, m_clock);
        m_settings.setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-legacy"_s);
        QCOMPARE(m_keys->loadKey(), u"sk-legacy"_s);
        QCOMPARE(refusing.writes, 1);
        QCOMPARE(m_keys->keepFailure(), QString());
    }

    void legacyValueStaysWhenTheMoveFails()
    {
        FakeSecretStore locked;
        locked.available = false;
        SettingsStore &settings = m_settings;
        m_keys = std::make_unique<DeepSeekKeyStore>(locked, settings, m_clock);
        settings.setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-legacy"_s);

        QCOMPARE(m_keys->loadKey(), u"sk-legacy"_s);
        QVERIFY(settings.contains(SettingsKeys::legacyDeepSeekAPIKey));

        // Once the keychain works again, the next read after the user acts moves it.
        locked.available = true;
        m_keys->retryIfUnavailable();
        QCOMPARE(m_keys->loadKey(), u"sk-legacy"_s);
        QCOMPARE(locked.items.value(DeepSeekKeyStore::account), u"sk-legacy"_s);
        QVERIFY(!settings.contains(SettingsKeys::legacyDeepSeekAPIKey));
    }

    // Reads come with every repaint: a move that failed is not tried again on each of
    // them, only when the user acts or saves a key.
    void failedLegacyMoveIsNotRetriedOnEveryRead_data()
    {
        QTest::addColumn<bool>("keychainAvailable");
        QTest::newRow("keychain refuses the write") << true;
        QTest::newRow("keychain unavailable") << false;
    }

    void failedLegacyMoveIsNotRetriedOnEveryRead()
    {
        QFETCH(bool, keychainAvailable);
        FakeSecretStore refusing;
        refusing.available = keychainAvailable;
        refusing.failWrites = true;
        SettingsStore &settings = m_settings;
        m_keys = std::make_unique<DeepSeekKeyStore>(refusing, settings, m_clock);
        settings.setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-legacy"_s);

        for (int i = 0; i < 100; ++i)
            QCOMPARE(m_keys->loadKey(), u"sk-legacy"_s);
        QCOMPARE(refusing.writes, 1);
        QVERIFY(settings.contains(SettingsKeys::legacyDeepSeekAPIKey));

        // The user acts: one more attempt, which now succeeds, and the value moves.
        refusing.available = true;
        refusing.failWrites = false;
        m_keys->retryIfUnavailable();
        for (int i = 0; i < 10; ++i)
            QCOMPARE(m_keys->loadKey(), u"sk-legacy"_s);
        QCOMPARE(refusing.writes, 2);
        QCOMPARE(refusing.items.value(DeepSeekKeyStore::account), u"sk-legacy"_s);
        QVERIFY(!settings.contains(SettingsKeys::legacyDeepSeekAPIKey));
    }

    // A keyring that is locked at start-up is asked again once the user translates.
    void unavailableKeychainIsAskedAgainWhenTheUserActs()
    {
        FakeSecretStore secrets;
        secrets.available = false;
        m_keys = std::make_unique<DeepSeekKeyStore>(secrets, m_settings, m_clock);
        QCOMPARE(m_keys->loadKey(), QString());
        QCOMPARE(m_keys->loadKey(), QString());
        QCOMPARE(secrets.reads, 1);

        secrets.available = true;
        secrets.items.insert(DeepSeekKeyStore::account, u"sk-unlocked"_s);
        QCOMPARE(m_keys->loadKey(), QString());
        m_keys->retryIfUnavailable();
        QCOMPARE(m_keys->loadKey(), u"sk-unlocked"_s);
        QCOMPARE(secrets.reads, 2);

        // A keychain that answered "no item" is not asked again.
        FakeSecretStore empty;
        m_keys = std::make_unique<DeepSeekKeyStore>(empty, m_settings, m_clock);
        QCOMPARE(m_keys->loadKey(), QString());
        m_keys->retryIfUnavailable();
        QCOMPARE(m_keys->loadKey(), QString());
        QCOMPARE(empty.reads, 1);
    }

    void keychainAskedOnceForRepeatedLoads()
    {
        FakeSecretStore secrets;
        secrets.items.insert(DeepSeekKeyStore::account, u"sk-1"_s);
        m_keys = std::make_unique<DeepSeekKeyStore>(secrets, m_settings, m_clock);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(m_keys->loadKey(), u"sk-1"_s);
        QCOMPARE(secrets.reads, 1);
    }
};

QTEST_GUILESS_MAIN(TestDeepSeekKeyStoreUnavailable)
#include "tst_deepseekkeystore_unavailable.moc"
