// The tray menu's three commands from the command line, for desktops without a tray: the
// real program under a window manager and no tray, asked by `quorvane --settings`,
// `--start` and `--quit` as the desktop entry's actions ask it, and watched from outside
// (its windows, its settings file, its exit, the keyring of this test's private session).
#include "support/KeyFieldTyping.h"
#include "support/KeyringCalls.h"
#include "support/QuorvaneProcesses.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int timeoutMs = QuorvaneProcesses::startTimeoutMs;
const QString settingsTitle = u"设置"_s;
const QString guideTitle = u"开始使用"_s;

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

    QuorvaneProcesses m_run;
    X11Screen m_screen;
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};
    KeyFieldTyping m_typing;

    QProcess *startRunningCopy() { return m_run.startWithLaunchGuide(m_screen); }
    static bool endedWithSuccess(QProcess *process)
    {
        return process->waitForFinished(timeoutMs) && process->exitStatus() == QProcess::NormalExit
            && process->exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QuorvaneProcesses::binary()));
        m_typing.learn();
    }

    void init()
    {
        QVERIFY(m_run.reset());
        m_run.preset(u"hasCompletedFirstRun"_s, true);
    }
    void cleanup()
    {
        m_run.killAll();
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle, guideTitle}), timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.fullScreenWindowShown(), timeoutMs);
        m_run.finish();
    }

    // "打开设置" and "开始框选翻译" as options: handed to the copy that runs, which acts as its
    // menu does, and the asking start ends; with none running, the option starts the
    // program, which then acts the same way.
    void commandOpensItsWindow_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("copyRunning");
        QTest::newRow("settings, copy running") << u"--settings"_s << true;
        QTest::newRow("settings, none running") << u"--settings"_s << false;
        QTest::newRow("start, copy running") << u"--start"_s << true;
        QTest::newRow("start, none running") << u"--start"_s << false;
    }
    void commandOpensItsWindow()
    {
        QFETCH(QString, option);
        QFETCH(bool, copyRunning);
        QProcess *running = copyRunning ? startRunningCopy() : nullptr;
        QVERIFY(running || !copyRunning);

        QProcess *asking = m_run.start(QuorvaneProcesses::binary(), {option});
        if (copyRunning)
            QVERIFY(endedWithSuccess(asking));
        else
            running = asking;
        if (option == u"--settings") {
            QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), timeoutMs);
            // Setup is complete: the menu's command opens the preferences.
            QTRY_COMPARE_WITH_TIMEOUT(m_run.stored(u"settingsHubTab"_s).toString(), u"preferences"_s,
                                      timeoutMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_screen.fullScreenWindowShown(), timeoutMs);
        }
        QCOMPARE(running->state(), QProcess::Running);
    }

    // "退出" as an option ends the copy that runs, in order and with status 0, and the
    // asking start with it.
    void quitEndsTheRunningCopy()
    {
        QProcess *running = startRunningCopy();
        QVERIFY(running);
        QVERIFY(endedWithSuccess(m_run.start(QuorvaneProcesses::binary(), {u"--quit"_s})));
        QVERIFY(endedWithSuccess(running));
        QVERIFY(!m_screen.visible(guideTitle));
    }

    // With no copy running, --quit ends at once: nothing starts, listens or shows.
    void quitWithNoCopyRunningEndsAtOnce()
    {
        QVERIFY(endedWithSuccess(m_run.start(QuorvaneProcesses::binary(), {u"--quit"_s})));
        QVERIFY(!QFile::exists(m_run.socketFile()));
        QVERIFY(!m_screen.anyVisibleOf({settingsTitle, guideTitle}));
    }

    // A key typed just before --quit reaches the keyring although its typing pause had not
    // run out, as with the menu's "退出".
    void quitKeepsTheTypedKey()
    {
        QVERIFY(KeyringCalls::remove(m_keychain, DeepSeekKeyStore::account));
        // The program talks to this test's keyring.
        m_run.setEnvironment(u"DBUS_SESSION_BUS_ADDRESS"_s, qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        m_run.preset(u"translationProvider"_s, u"deepseek"_s);
        QProcess *running = startRunningCopy();
        QVERIFY(running);
        QVERIFY(endedWithSuccess(m_run.start(QuorvaneProcesses::binary(), {u"--settings"_s})));
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), timeoutMs);
        QVERIFY(m_typing.typeKey(QString::number(m_screen.visible(settingsTitle)->id),
                                 u"sk-typed-before-quit"_s));

        QVERIFY(endedWithSuccess(m_run.start(QuorvaneProcesses::binary(), {u"--quit"_s})));
        QVERIFY(endedWithSuccess(running));
        QCOMPARE(KeyringCalls::read(m_keychain, DeepSeekKeyStore::account),
                 std::optional(u"sk-typed-before-quit"_s));
    }

    // Arguments that ask for nothing sensible end with a message naming them, and start
    // nothing.
    void wrongArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << u"bogus"_s;
        QTest::newRow("two commands") << QStringList{u"--start"_s, u"--quit"_s} << u"--quit"_s;
        QTest::newRow("stray argument") << QStringList{u"stray"_s} << u"stray"_s;
    }
    void wrongArgumentsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.setProcessEnvironment(m_run.environment());
        process.start(QuorvaneProcesses::binary(), arguments);
        QVERIFY(process.waitForFinished(timeoutMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY(process.exitCode() != 0);
        QFETCH(QString, named);
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(error.contains(named), qPrintable(error));
        QVERIFY(!QFile::exists(m_run.socketFile()));
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_x11wmkeychain_command_line.moc"
