/*
 * Exercises DeepSeekKeyStore's static API against a real keychain, with SettingsStore::shared() as
 * the settings it migrates from. The fixture keeps its own KeychainSecretStore on the store's
 * service name, so it can read and write the item directly. It also reads the settings file on
 * disk to show the key never lands there. init removes the keychain item and the legacy settings
 * value and calls setBackends with two nulls before each test. The tests cover the in-memory
 * cache, moving a legacy value into the keychain, and delayed saves flushed after a pause or at
 * quit.
 */
#include "platform/SecretStore.h"
#include "settings/DeepSeekKeyStore.h"
#include "settings/SettingsStore.h"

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
    SettingsStore &settings() { return SettingsStore::shared(); }
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};

    // sync comes first so that pending writes and removals reach the file. A file that cannot be
    // opened counts as no mention, which would let the negative checks pass.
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
        DeepSeekKeyStore::setBackends(nullptr, nullptr);
    }

    void noKeyReadsEmpty()
    {
        QCOMPARE(DeepSeekKeyStore::loadKey(), QString());
    }

    void savedKeyIsInTheKeychainNotTheSettings()
    {
        // The surrounding spaces come back unchanged from both the store and the keychain, so the
        // key is stored as given, without trimming.
        DeepSeekKeyStore::saveKey(u" sk-test-1 "_s);
        QCOMPARE(DeepSeekKeyStore::loadKey(), u" sk-test-1 "_s);
        QCOMPARE(m_keychain.read(DeepSeekKeyStore::account), std::optional<QString>(u" sk-test-1 "_s));

        // A fresh read goes to the keychain again.
        DeepSeekKeyStore::forgetCachedKey();
        QCOMPARE(DeepSeekKeyStore::loadKey(), u" sk-test-1 "_s);
        QVERIFY(!settingsFileMentions(u"sk-test-1"_s));
    }

    void emptySaveDeletesTheItem()
    {
        DeepSeekKeyStore::saveKey(u"sk-test-2"_s);
        // An empty key deletes the item: the keychain read yields nullopt rather than an empty
        // string.
        DeepSeekKeyStore::saveKey(QString());
        QCOMPARE(DeepSeekKeyStore::loadKey(), QString());
        QCOMPARE(m_keychain.read(DeepSeekKeyStore::account), std::nullopt);
        DeepSeekKeyStore::forgetCachedKey();
        QCOMPARE(DeepSeekKeyStore::loadKey(), QString());
    }

    void legacyKeyMovesIntoTheKeychain()
    {
        settings().setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-legacy"_s);
        settings().sync();
        // The legacy value is checked on disk first, so its later absence shows that loadKey
        // removed it.
        QVERIFY(settingsFileMentions(u"sk-legacy"_s));

        QCOMPARE(DeepSeekKeyStore::loadKey(), u"sk-legacy"_s);
        QCOMPARE(m_keychain.read(DeepSeekKeyStore::account), std::optional<QString>(u"sk-legacy"_s));
        QVERIFY(!settings().contains(SettingsKeys::legacyDeepSeekAPIKey));
        QVERIFY(!settingsFileMentions(u"sk-legacy"_s));

        DeepSeekKeyStore::forgetCachedKey();
        QCOMPARE(DeepSeekKeyStore::loadKey(), u"sk-legacy"_s);
    }

    void keychainItemWinsOverALegacyValue()
    {
        // Both sources hold a value here. loadKey returns the keychain item and ignores the legacy
        // setting.
        m_keychain.write(DeepSeekKeyStore::account, u"sk-keychain"_s);
        settings().setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-old"_s);
        QCOMPARE(DeepSeekKeyStore::loadKey(), u"sk-keychain"_s);
        // Saving removes whatever the settings still held under the key's name.
        DeepSeekKeyStore::saveKey(u"sk-new"_s);
        QVERIFY(!settings().contains(SettingsKeys::legacyDeepSeekAPIKey));
    }

    void loadingIsCachedAfterTheFirstRead()
    {
        // forgetCachedKey after the save makes the next load read the keychain. That value is then
        // held even though the item changes.
        DeepSeekKeyStore::saveKey(u"sk-cached"_s);
        DeepSeekKeyStore::forgetCachedKey();
        QCOMPARE(DeepSeekKeyStore::loadKey(), u"sk-cached"_s);
        // The item changes behind the store's back; the store keeps what it read.
        m_keychain.write(DeepSeekKeyStore::account, u"sk-elsewhere"_s);
        QCOMPARE(DeepSeekKeyStore::loadKey(), u"sk-cached"_s);
    }

    // A field's edits are held in memory at once and reach the keychain once typing pauses.
    void keySavedLaterReachesTheKeychain()
    {
        // keyChanged fires right away for each distinct text, long before anything is written to
        // the keychain.
        QSignalSpy changes(&DeepSeekKeyStore::shared(), &DeepSeekKeyStore::keyChanged);
        DeepSeekKeyStore::saveKeyLater(u"sk-l"_s);
        DeepSeekKeyStore::saveKeyLater(u"sk-later"_s);
        QCOMPARE(DeepSeekKeyStore::loadKey(), u"sk-later"_s);
        QCOMPARE(changes.count(), 2);
        // The same text again is no change.
        DeepSeekKeyStore::saveKeyLater(u"sk-later"_s);
        QCOMPARE(changes.count(), 2);
        QVERIFY(DeepSeekKeyStore::hasPendingKey());

        // The write happens only after typing pauses, so the wait allows up to 15 seconds for the
        // flush.
        QTRY_COMPARE_WITH_TIMEOUT(m_keychain.read(DeepSeekKeyStore::account),
                                  std::optional<QString>(u"sk-later"_s), 15000);
        QVERIFY(!DeepSeekKeyStore::hasPendingKey());
        QCOMPARE(changes.count(), 2);
        QVERIFY(!settingsFileMentions(u"sk-later"_s));
    }

    void pendingKeyIsWrittenAtQuit()
    {
        DeepSeekKeyStore::saveKeyLater(u"sk-quit"_s);
        // The quit is queued so it runs inside exec. The pending key is written during the quit,
        // before exec returns.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(!DeepSeekKeyStore::hasPendingKey());
        QCOMPARE(m_keychain.read(DeepSeekKeyStore::account), std::optional<QString>(u"sk-quit"_s));
    }
};

QTEST_GUILESS_MAIN(TestDeepSeekKeyStore)
#include "tst_keychain_deepseekkeystore.moc"
