// Every orderly end of the application waits for a key the field still holds back for its
// typing pause: the keyring has it before the event loop ends. Runs against the real
// Secret Service of this test's private session.
#include "app/OrderlyQuit.h"
#include "app/ShellActions.h"
#include "platform/SecretStore.h"
#include "settings_store/DeepSeekKeyStore.h"

#include "support/KeyringCalls.h"
#include "support/ManualClock.h"
#include "support/TemporarySettingsStore.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestOrderlyQuit : public QObject
{
    Q_OBJECT

    TemporarySettingsStore m_settings;
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};
    // The typing pause never ends by itself here.
    ManualClock m_clock;

private Q_SLOTS:
    void init() { QVERIFY(KeyringCalls::remove(m_keychain, DeepSeekKeyStore::account)); }

    void quitWaitsForTheTypedKey_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("the menu's quit") << u"menu"_s;
        // What the session manager's "die" at log-out and anyone's QCoreApplication::quit()
        // come as.
        QTest::newRow("a quit request from Qt") << u"qt"_s;
        QTest::newRow("SIGTERM") << u"SIGTERM"_s;
        QTest::newRow("SIGINT") << u"SIGINT"_s;
    }
    void quitWaitsForTheTypedKey()
    {
        QFETCH(QString, request);
        DeepSeekKeyStore keys(m_keychain, m_settings, m_clock);
        OrderlyQuit orderly(keys);
        orderly.takeOverQuitRequests();
        const ShellActions actions = ShellActions::real(orderly);
        keys.saveKeyLater(u"sk-typed"_s);

        QTimer::singleShot(0, this, [&] {
            if (request == u"menu")
                actions.quit();
            else if (request == u"qt")
                QCoreApplication::quit();
            else
                ::kill(::getpid(), request == u"SIGTERM" ? SIGTERM : SIGINT);
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        // The event loop ended only after the keyring had answered.
        QVERIFY(!keys.hasPendingKey());
        QVERIFY(!keys.isWriting());
        QCOMPARE(KeyringCalls::read(m_keychain, DeepSeekKeyStore::account), std::optional(u"sk-typed"_s));
    }

    // Whatever is under way is told as the quit begins, and the event loop ends only once
    // what the quit also waits for has ended, within the quit's bound.
    void quitTellsAndWaitsForWhatIsUnderWay()
    {
        DeepSeekKeyStore keys(m_keychain, m_settings, m_clock);
        OrderlyQuit orderly(keys);
        int told = 0;
        connect(&orderly, &OrderlyQuit::quitting, this, [&told] { ++told; });
        bool ended = false;
        std::chrono::milliseconds handed{0};
        orderly.alsoWaitFor([&](std::chrono::milliseconds limit) -> QCoro::Task<> {
            handed = limit;
            co_await QCoro::sleepFor(std::chrono::milliseconds(200));
            ended = true;
        });

        QTimer::singleShot(0, this, [&] {
            orderly.quit();
            QCOMPARE(told, 1);
            orderly.quit();
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(told, 1);
        QVERIFY(ended);
        QVERIFY(handed > std::chrono::milliseconds::zero());
        QVERIFY(handed <= OrderlyQuit::keyringWait);
    }
};

QTEST_MAIN(TestOrderlyQuit)
#include "tst_keychain_orderly_quit.moc"
