#include "support/QuorvaneProcesses.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int startTimeoutMs = QuorvaneProcesses::startTimeoutMs;

const QString settingsTitle = u"设置"_s;
const QString guideTitle = u"开始使用"_s;
const QString unsavedTitle = u"设置无法保存"_s;

} // namespace

// The real program on the test's X server, seen from outside, as a user sees it.
class TestX11AppStartup : public QObject
{
    Q_OBJECT
private:
    QuorvaneProcesses m_run;
    X11Screen m_screen;

    QVariant stored(const QString &key) const { return m_run.stored(key); }
    void preset(const QString &key, const QVariant &value) { m_run.preset(key, value); }
    QString socketFile() const { return m_run.socketFile(); }
    QProcess *start(const QString &program, const QStringList &arguments = {})
    {
        return m_run.start(program, arguments);
    }
    QProcess *startQuorvane() { return m_run.startQuorvane(); }
    bool secondStartEnds() { return m_run.secondStartEnds(); }
    void startTrayHost()
    {
        QVERIFY2(m_run.startTrayHost(), "trayer is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.trayRunning(), startTimeoutMs);
    }
    void closeAll()
    {
        for (const X11Screen::Window &w : m_screen.visibleWindows()) {
            if (w.name == settingsTitle || w.name == guideTitle || w.name == unsavedTitle)
                m_screen.requestClose(w.id);
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QFile::exists(qEnvironmentVariable("QUORVANE_BINARY"))); }

    void init() { QVERIFY(m_run.reset()); }

    void cleanup()
    {
        // Newest first: the tray host goes last.
        m_run.killAll();
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle, guideTitle, unsavedTitle}), 10000);
        m_run.finish();
    }

    // No tray on a bare X server: the first start shows the settings window on the
    // getting-started page and the guide; on X11 the page completes setup by itself
    // (screen readable, shortcut held). Closing the windows leaves the program running,
    // and a second start brings the settings window back.
    void firstStartWithoutTray()
    {
        QProcess *first = startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        QCOMPARE(m_screen.visible(settingsTitle)->size, QSize(980, 660));
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(guideTitle).has_value(), startTimeoutMs);
        const X11Screen::Window guide = *m_screen.visible(guideTitle);
        QCOMPARE(guide.role, u"launch-guide"_s);
        // As wide as drawn, and tall enough for its texts.
        QCOMPARE(guide.size.width(), 520);
        QVERIFY(guide.size.height() >= 360);
        QTRY_COMPARE_WITH_TIMEOUT(stored(u"settingsHubTab"_s).toString(), u"gettingStarted"_s,
                                  startTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored(u"hasCompletedFirstRun"_s).toString(), u"true"_s, startTimeoutMs);

        closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle, guideTitle}), startTimeoutMs);
        QCOMPARE(first->state(), QProcess::Running);

        QVERIFY(secondStartEnds());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        QCOMPARE(first->state(), QProcess::Running);
        // The guide is not the reopen's business.
        QVERIFY(!m_screen.visible(guideTitle));

        // A tray that comes up later gets the icon.
        QVERIFY(!m_screen.embedded(u"Quorvane"_s));
        startTrayHost();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.embedded(u"Quorvane"_s), startTimeoutMs);
    }

    void withTray_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("first start") << false;
        QTest::newRow("setup completed") << true;
    }
    // With a tray the guide stays closed; after first-run setup no window opens at all,
    // and a reopen shows the preferences page.
    void withTray()
    {
        QFETCH(bool, completed);
        startTrayHost();
        if (QTest::currentTestFailed())
            return;
        if (completed)
            preset(u"hasCompletedFirstRun"_s, true);

        QProcess *first = startQuorvane();
        // Listening: a start from now on is a second one.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketFile()), startTimeoutMs);
        if (!completed) {
            QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(stored(u"settingsHubTab"_s).toString(), u"gettingStarted"_s,
                                      startTimeoutMs);
            closeAll();
            QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle}), startTimeoutMs);
        }
        // The reopen is handled after launching has finished: had launching opened a
        // window, it would still be open and the reopen would leave the page alone.
        QVERIFY(secondStartEnds());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        // The first start completed setup by itself, so both reopen on preferences.
        QTRY_COMPARE_WITH_TIMEOUT(stored(u"settingsHubTab"_s).toString(), u"preferences"_s, startTimeoutMs);
        QVERIFY(!m_screen.visible(guideTitle));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Two more starts at once both hand over and end; the first copy stays.
    void twoQuickSecondStarts()
    {
        preset(u"hasCompletedFirstRun"_s, true);
        QProcess *first = startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(guideTitle).has_value(), startTimeoutMs);
        QProcess *second = startQuorvane();
        QProcess *third = startQuorvane();
        for (QProcess *p : {second, third}) {
            QVERIFY(p->waitForFinished(startTimeoutMs));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        // The guide is a window that counts, so neither reopen opened the settings.
        QVERIFY(!m_screen.visible(settingsTitle));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Without $XDG_RUNTIME_DIR, another user listening at a name worked out from the user
    // id in the shared temporary folder does not swallow the start.
    void strangerInTheSharedFolder()
    {
        const QString shared = m_run.root() + u"/tmp"_s;
        QVERIFY(QDir().mkpath(shared));
        m_run.setEnvironment(u"XDG_RUNTIME_DIR"_s, QString());
        m_run.setEnvironment(u"TMPDIR"_s, shared);
        QLocalServer stranger;
        stranger.setSocketOptions(QLocalServer::WorldAccessOption);
        QVERIFY(stranger.listen(shared + u"/quorvane-%1.socket"_s.arg(::getuid())));

        QProcess *first = startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(guideTitle).has_value(), startTimeoutMs);
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(!stranger.hasPendingConnections());
        closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle, guideTitle}), startTimeoutMs);
        // The copies still find each other.
        QVERIFY(secondStartEnds());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        QVERIFY(!stranger.hasPendingConnections());
    }

    // A settings folder that cannot be made: the user is told, and the program goes on.
    void unwritableSettingsAreTold()
    {
        QFile blocker(m_run.root() + u"/config/Quorvane"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QProcess *first = startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(unsavedTitle).has_value(), startTimeoutMs);
        m_screen.requestClose(m_screen.visible(unsavedTitle)->id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.visible(unsavedTitle), startTimeoutMs);
        // The start goes on from memory: the first-run setup opens.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
    }

    // A copy killed outright leaves its socket behind, and maybe the picture of a selection
    // it was reading; the next start takes the socket over and removes the picture. A
    // second start that hands over leaves the running copy's pictures alone.
    void staleSocketAfterKill()
    {
        QProcess *first = startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        first->kill();
        QVERIFY(first->waitForFinished(startTimeoutMs));
        QVERIFY(QFile::exists(socketFile()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle, guideTitle}), startTimeoutMs);
        const QString captures = m_run.root() + u"/run/quorvane-captures"_s;
        QVERIFY(QDir().mkpath(captures));
        const QString leftover = captures + u"/3F2504E0-4F89-11D3-9A0C-0305E82C3301.png"_s;
        QVERIFY(QFile(leftover).open(QIODevice::WriteOnly));

        QProcess *next = startQuorvane();
        // The killed copy may have stored the finished first-run setup before it went; the
        // next one then opens the guide alone.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.anyVisibleOf({settingsTitle, guideTitle}), startTimeoutMs);
        QCOMPARE(next->state(), QProcess::Running);
        QVERIFY(!QFile::exists(leftover));
        const QString inUse = captures + u"/9C5B94B1-35AD-49BB-B118-8E8FC24ABF80.png"_s;
        QVERIFY(QFile(inUse).open(QIODevice::WriteOnly));
        QVERIFY(secondStartEnds());
        QCOMPARE(next->state(), QProcess::Running);
        QVERIFY(QFile::exists(inUse));
    }
};

QTEST_GUILESS_MAIN(TestX11AppStartup)
#include "tst_x11_app_startup.moc"
