#include "platform/SecretStore.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"

#include "support/KeyringCalls.h"
#include "support/ManualClock.h"
#include "support/PendingTask.h"
#include "support/TemporarySettingsStore.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

// The gnome-keyring-daemon of this test's own session: the one whose environment names
// this test's runtime folder.
pid_t keyringDaemon()
{
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    const QStringList processes = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : processes) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile comm(u"/proc/%1/comm"_s.arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "gnome-keyring-d")
            continue;
        QFile environ(u"/proc/%1/environ"_s.arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(runtime))
            return pid;
    }
    return 0;
}

} // namespace

// A Secret Service that does not answer for longer than anyone should wait (an unlock
// prompt left open, a daemon that hangs): the keyring daemon of this test's private
// session is stopped, and resumed later.
class TestStalledKeyring : public QObject
{
    Q_OBJECT

    TemporarySettingsStore m_settings;
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};
    ManualClock m_clock;
    pid_t m_daemon = 0;

    // Serves events for `ticks` turns of a real timer while the daemon stands still; long
    // enough that anything giving up on the keyring after some seconds has given up.
    void keepServingEvents(int ticks)
    {
        int fired = 0;
        QTimer ticker;
        ticker.setInterval(500);
        connect(&ticker, &QTimer::timeout, this, [&] { ++fired; });
        ticker.start();
        QTRY_VERIFY_WITH_TIMEOUT(fired >= ticks, ticks * 500 + 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(KeyringCalls::write(m_keychain, DeepSeekKeyStore::account, u"sk-before"_s));
        m_daemon = keyringDaemon();
        QVERIFY(m_daemon > 0);
    }

    void cleanup()
    {
        // Never leave the daemon stopped for the next test function.
        ::kill(m_daemon, SIGCONT);
    }

    // A read and a write stay out while the daemon is stopped; the main thread serves
    // events all along, and the late answers land cleanly once it resumes.
    void lateAnswersAreHandled()
    {
        QCOMPARE(::kill(m_daemon, SIGSTOP), 0);
        auto resume = qScopeGuard([this] { ::kill(m_daemon, SIGCONT); });
        PendingTask<SecretRead> read(m_keychain.read(DeepSeekKeyStore::account));
        PendingTask<SecretChange> write(m_keychain.write(DeepSeekKeyStore::account, u"sk-after"_s));

        keepServingEvents(24);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!read.isDone());
        QVERIFY(!write.isDone());

        resume.dismiss();
        QCOMPARE(::kill(m_daemon, SIGCONT), 0);
        QVERIFY(read.wait(30000));
        QCOMPARE(read.result().text, std::optional<QString>(u"sk-before"_s));
        QVERIFY(write.wait(30000));
        QVERIFY2(write.result().ok(), qPrintable(write.result().failure));
        QCOMPARE(KeyringCalls::read(m_keychain, DeepSeekKeyStore::account),
                 std::optional<QString>(u"sk-after"_s));
    }

    // The key store over a stalled keyring: the key read at start arrives late, by the
    // change signal; a key saved meanwhile is used at once and kept once the keyring
    // answers. A store that goes first leaves nothing for the late answers to touch.
    void keyStoreWaitsForAStalledKeyring()
    {
        QVERIFY(KeyringCalls::write(m_keychain, DeepSeekKeyStore::account, u"sk-stored"_s));
        auto keys = std::make_unique<DeepSeekKeyStore>(m_keychain, m_settings, m_clock);
        QCOMPARE(::kill(m_daemon, SIGSTOP), 0);
        auto resume = qScopeGuard([this] { ::kill(m_daemon, SIGCONT); });

        QSignalSpy changes(keys.get(), &DeepSeekKeyStore::keyChanged);
        QCOMPARE(keys->loadKey(), QString());
        PendingTask<QString> waiting(keys->keyWhenRead());
        // A second store whose read and write will answer after it is gone.
        auto doomed = std::make_unique<DeepSeekKeyStore>(m_keychain, m_settings, m_clock);
        QCOMPARE(doomed->loadKey(), QString());
        doomed->saveKey(u"sk-doomed"_s);
        QVERIFY(doomed->isWriting());
        doomed.reset();

        keepServingEvents(24);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!waiting.isDone());
        QCOMPARE(keys->loadKey(), QString());
        QCOMPARE(changes.count(), 0);

        resume.dismiss();
        QCOMPARE(::kill(m_daemon, SIGCONT), 0);
        QVERIFY(waiting.wait(30000));
        QCOMPARE(waiting.result(), u"sk-stored"_s);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(keys->loadKey(), u"sk-stored"_s);
        // The gone store's write was still carried out by the keyring.
        QCOMPARE(KeyringCalls::read(m_keychain, DeepSeekKeyStore::account),
                 std::optional<QString>(u"sk-doomed"_s));
    }

    // The key an older version left in the settings is on its way into the keyring, held
    // there by a keyring that does not answer, when the user clears the field or types
    // another key: what the user did wins once the move is answered, in memory, in the
    // keyring and in the settings alike.
    void keySavedDuringTheLegacyMoveWins_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("cleared") << QString();
        QTest::newRow("another key") << u"sk-typed"_s;
    }
    void keySavedDuringTheLegacyMoveWins()
    {
        QFETCH(QString, typed);
        QVERIFY(KeyringCalls::remove(m_keychain, DeepSeekKeyStore::account));
        m_settings.setString(SettingsKeys::legacyDeepSeekAPIKey, u"sk-legacy"_s);
        DeepSeekKeyStore keys(m_keychain, m_settings, m_clock);
        QSignalSpy changes(&keys, &DeepSeekKeyStore::keyChanged);
        QCOMPARE(keys.loadKey(), QString());
        QVERIFY(changes.wait(20000));

        QCOMPARE(::kill(m_daemon, SIGSTOP), 0);
        auto resume = qScopeGuard([this] { ::kill(m_daemon, SIGCONT); });
        // The first look at the legacy value starts its move.
        QCOMPARE(keys.loadKey(), u"sk-legacy"_s);
        QVERIFY(keys.isWriting());
        // The field's edit, then focus leaving it.
        keys.saveKeyLater(typed);
        keys.writePendingKey();
        QCOMPARE(keys.loadKey(), typed);
        const qsizetype announced = changes.count();

        resume.dismiss();
        QCOMPARE(::kill(m_daemon, SIGCONT), 0);
        QVERIFY(KeyringCalls::settle(keys));
        QCOMPARE(keys.loadKey(), typed);
        QCOMPARE(changes.count(), announced);
        QCOMPARE(KeyringCalls::read(m_keychain, DeepSeekKeyStore::account),
                 typed.isEmpty() ? std::nullopt : std::optional<QString>(typed));
        QVERIFY(!m_settings.contains(SettingsKeys::legacyDeepSeekAPIKey));
        keys.forgetCachedKey();
        QCOMPARE(KeyringCalls::keyWhenRead(keys), typed);
    }
};

QTEST_GUILESS_MAIN(TestStalledKeyring)
#include "tst_keychain_stalled_keyring.moc"
