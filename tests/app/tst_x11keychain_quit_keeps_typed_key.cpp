// A key typed into the settings window just before the program is told to end (the
// session's end, `kill`, Ctrl+C) reaches the keyring although the typing pause had not run
// out: the real program, driven with real key presses, ended by a real signal, and the
// keyring of this test's private session read afterwards.
#include "support/Fakes.h"
#include "support/KeyringCalls.h"
#include "support/PreferencesPageFixture.h"
#include "support/QuorvaneProcesses.h"
#include "support/X11TestClient.h"

#include "app/SettingsWindowController.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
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
    // What brings the program's key field into reach: wheel turns over the page at a point,
    // then a click on the field.
    QPoint m_wheelAt;
    int m_wheelTurns = 0;
    QPoint m_keyField;

    // Turns the wheel `turns` times at `at` in `window`, as a user's mouse does.
    static bool turnWheel(const QString &window, QPoint at, int turns)
    {
        if (!xdotool(
                {u"mousemove"_s, u"--window"_s, window, QString::number(at.x()), QString::number(at.y())}))
            return false;
        return turns == 0 || xdotool({u"click"_s, u"--repeat"_s, QString::number(turns), u"5"_s});
    }

private Q_SLOTS:
    // The same window built in this process, with the same settings, fonts and size, shows
    // how the program's key field is reached: the page scrolled by the wheel until the
    // field shows whole.
    void initTestCase()
    {
        QVERIFY(QFile::exists(QuorvaneProcesses::binary()));
        PreferencesPageFixture pages;
        FakePermissions permissions;
        DeepSeekTranslator deepSeek(pages.clock);
        pages.hotkeys.registerSavedHotkey();
        pages.settings.setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        pages.settings.setString(SettingsKeys::translationProvider, u"deepseek"_s);
        SettingsWindowController controller({pages.hotkeys, pages.checker, pages.launchAtLogin,
                                             pages.settings, pages.keyStore, permissions, pages.engine,
                                             deepSeek},
                                            pages.settings);
        controller.show(SettingsHubTab::preferences);
        QWidget *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *field = window->findChild<QLineEdit *>(u"apiKeyField"_s);
        QVERIFY(field);
        QScrollArea *area = nullptr;
        for (QWidget *w = field->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        m_wheelAt = area->viewport()->mapTo(window, area->viewport()->rect().center());
        const QString id = QString::number(window->winId());
        QVERIFY(turnWheel(id, m_wheelAt, 0));
        while (field->visibleRegion() != QRegion(field->rect()) && m_wheelTurns < 40) {
            const int before = area->verticalScrollBar()->value();
            QVERIFY(turnWheel(id, m_wheelAt, 1));
            QTRY_VERIFY(area->verticalScrollBar()->value() != before);
            ++m_wheelTurns;
        }
        QCOMPARE(field->visibleRegion(), QRegion(field->rect()));
        m_keyField = field->mapTo(window, field->rect().center());
        window->hide();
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
        const QString id = QString::number(m_screen.visible(settingsTitle)->id);
        QVERIFY(turnWheel(id, m_wheelAt, 0));
        for (int turn = 0; turn < m_wheelTurns; ++turn) {
            QVERIFY(turnWheel(id, m_wheelAt, 1));
            // The program handles each turn before the next, as the window here did.
            QTest::qWait(100);
        }
        QVERIFY(xdotool({u"mousemove"_s, u"--window"_s, id, QString::number(m_keyField.x()),
                         QString::number(m_keyField.y()), u"click"_s, u"1"_s}));
        QVERIFY(xdotool({u"type"_s, u"--delay"_s, u"5"_s, u"sk-typed-before-the-end"_s}));
        // Long enough for the program to have read the keys, far short of the typing pause.
        QTest::qWait(300);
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
