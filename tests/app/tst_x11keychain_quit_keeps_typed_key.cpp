// A key typed into the settings window just before the program is told to end (the
// session's end, `kill`, Ctrl+C) reaches the keyring although the typing pause had not run
// out: the real program, driven with real key presses, ended by a real signal, and the
// keyring of this test's private session read afterwards.
#include "support/KeyFieldTyping.h"
#include "support/KeyringCalls.h"
#include "support/QuorvaneProcesses.h"

#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

constexpr int timeoutMs = QuorvaneProcesses::startTimeoutMs;
const QString settingsTitle = u"设置"_s;

} // namespace

class TestQuitKeepsTypedKey : public QObject
{
    Q_OBJECT

    QuorvaneProcesses m_run;
    X11Screen m_screen;
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};
    KeyFieldTyping m_typing;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QuorvaneProcesses::binary()));
        m_typing.learn();
    }

    void init()
    {
        QVERIFY(KeyringCalls::remove(m_keychain, DeepSeekKeyStore::account));
        QVERIFY(m_run.reset());
        // The program talks to this test's keyring.
        m_run.setEnvironment(u"DBUS_SESSION_BUS_ADDRESS"_s, qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    }
    void cleanup() { m_run.finish(); }

    void signalAfterTypingKeepsTheKey_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalAfterTypingKeepsTheKey()
    {
        QFETCH(int, signal);
        // A tray, so that no launch guide counts as an open window and a second start
        // opens the settings.
        QVERIFY(m_run.startTrayHost());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.trayRunning(), timeoutMs);
        m_run.preset(u"hasCompletedFirstRun"_s, true);
        m_run.preset(u"translationProvider"_s, u"deepseek"_s);

        QProcess *quorvane = m_run.startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_run.socketFile()), timeoutMs);
        QVERIFY(m_run.secondStartEnds());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), timeoutMs);
        QVERIFY(m_typing.typeKey(QString::number(m_screen.visible(settingsTitle)->id),
                                 u"sk-typed-before-the-end"_s));
        QCOMPARE(::kill(pid_t(quorvane->processId()), signal), 0);

        QVERIFY(quorvane->waitForFinished(timeoutMs));
        QCOMPARE(KeyringCalls::read(m_keychain, DeepSeekKeyStore::account),
                 std::optional(u"sk-typed-before-the-end"_s));
        QCOMPARE(quorvane->exitStatus(), QProcess::NormalExit);
        QCOMPARE(quorvane->exitCode(), 0);
    }
};

QTEST_MAIN(TestQuitKeepsTypedKey)
#include "tst_x11keychain_quit_keeps_typed_key.moc"
