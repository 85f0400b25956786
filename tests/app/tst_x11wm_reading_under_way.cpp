// The real program under a window manager while a selection is read or captured: a whole
// screen of grain (random noise, as a photograph or a video frame gives) keeps the engines
// busy for seconds. Meanwhile a second start is answered at once, and SIGTERM and `--quit`
// end the program in order within the quit's bound, leaving no picture in the capture
// folder; a quit during a capture ends the capture helper too. Watched from outside: its
// windows, its exit, the capture folder, the helper's process.
#include "support/HangingHelper.h"
#include "support/PictureWindow.h"
#include "support/QuorvaneProcesses.h"
#include "support/TextFixtures.h"
#include "support/X11TestClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

constexpr int timeoutMs = QuorvaneProcesses::startTimeoutMs;
// The orderly quit waits at most this long for the keyring; nothing else holds it up.
// Under the sanitizers, starting `--quit` and the leak check at the end alone take
// seconds on a busy machine.
constexpr int quitBoundMs = 5000 * QuorvaneProcesses::slowdown;
// A window asked for is on screen well within this, whatever the program is reading.
constexpr int answerBoundMs = 5000 * QuorvaneProcesses::slowdown;
const QString settingsTitle = u"设置"_s;
// What a reading of grain that ran to its end shows.
const QString noTextTitle = u"没有识别到文字"_s;

} // namespace

class TestReadingUnderWay : public QObject
{
    Q_OBJECT

    QuorvaneProcesses m_run;
    X11Screen m_screen;

    QString captureFolder() const { return m_run.root() + u"/run/quorvane-captures"_s; }
    QStringList pictures() const { return QDir(captureFolder()).entryList({u"*.png"_s}, QDir::Files); }

    // "开始框选翻译" from the command line, then a drag over `area`.
    bool select(const QRect &area)
    {
        QProcess *asking = m_run.start(QuorvaneProcesses::binary(), {u"--start"_s});
        if (!asking->waitForFinished(timeoutMs)
            || !QTest::qWaitFor([&] { return m_screen.fullScreenWindowShown(); }, timeoutMs))
            return false;
        const QPoint from = area.topLeft();
        const QPoint to = area.bottomRight();
        return xdotool({u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s,
                        u"1"_s, u"mousemove"_s, QString::number(from.x() + 40),
                        QString::number(from.y() + 20), u"mousemove"_s, QString::number(to.x()),
                        QString::number(to.y()), u"mouseup"_s, u"1"_s});
    }
    // Asks the running copy to quit as `how` says; true when it then ended in order
    // within the quit's bound.
    bool quitEndsInTime(QProcess *running, const QString &how)
    {
        QElapsedTimer asked;
        asked.start();
        if (how == u"SIGTERM")
            ::kill(pid_t(running->processId()), SIGTERM);
        else
            m_run.start(QuorvaneProcesses::binary(), {u"--quit"_s});
        // Nothing of the reading may show meanwhile.
        while (!running->waitForFinished(20) && asked.elapsed() < quitBoundMs) {
            if (m_screen.visible(noTextTitle)) {
                qWarning("the reading ended and showed its outcome");
                return false;
            }
        }
        if (running->state() != QProcess::NotRunning) {
            qWarning("still running %lld ms after the quit was asked for", qint64(asked.elapsed()));
            return false;
        }
        return running->exitStatus() == QProcess::NormalExit && running->exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QFile::exists(QuorvaneProcesses::binary())); }

    void init()
    {
        QVERIFY(m_run.reset());
        m_run.preset(u"hasCompletedFirstRun"_s, true);
    }
    void cleanup()
    {
        m_run.killAll();
        m_run.finish();
    }

    // While the whole screen of grain is read, a second start brings the settings window
    // at once, and a quit by signal or by command ends the program in order and leaves
    // no picture behind.
    void theProgramAnswersWhileItReads_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("second start --settings") << u"--settings"_s;
        QTest::newRow("SIGTERM") << u"SIGTERM"_s;
        QTest::newRow("--quit") << u"--quit"_s;
    }
    void theProgramAnswersWhileItReads()
    {
        QFETCH(QString, request);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        PictureWindow noise(TextFixtures::grain(screen.size()));
        noise.move(screen.topLeft());
        noise.show();
        QVERIFY(QTest::qWaitForWindowExposed(&noise));

        QProcess *running = m_run.startWithLaunchGuide(m_screen);
        QVERIFY(running);
        QVERIFY(select(screen.adjusted(0, 0, -1, -1)));
        // The picture is taken and the reading has begun; it lasts seconds.
        QTRY_COMPARE_WITH_TIMEOUT(pictures().size(), 1, timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.fullScreenWindowShown(), timeoutMs);
        QTest::qWait(500);
        QCOMPARE(pictures().size(), 1);

        if (request == u"--settings") {
            m_run.start(QuorvaneProcesses::binary(), {request});
            QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), answerBoundMs);
            // Answered while the reading went on, not after it.
            QVERIFY(!m_screen.visible(noTextTitle));
            QCOMPARE(running->state(), QProcess::Running);
            return;
        }
        QVERIFY(quitEndsInTime(running, request));
        QCOMPARE(pictures(), QStringList());
    }

    // A quit while the capture helper runs ends the helper, and the part of the picture it
    // wrote goes too.
    void aQuitDuringTheCaptureEndsTheHelper_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("SIGTERM") << u"SIGTERM"_s;
        QTest::newRow("--quit") << u"--quit"_s;
    }
    void aQuitDuringTheCaptureEndsTheHelper()
    {
        QFETCH(QString, request);
        const HangingHelper helper(m_run.root(), true);
        QVERIFY(helper.isReady());
        m_run.setEnvironment(u"QUORVANE_CAPTURE_HELPER"_s, helper.program());
        const auto endHelpers = qScopeGuard([&helper] {
            for (const qint64 pid : helper.processIds())
                ::kill(pid_t(pid), SIGKILL);
        });

        QProcess *running = m_run.startWithLaunchGuide(m_screen);
        QVERIFY(running);
        QVERIFY(select(QRect(100, 100, 300, 120)));
        QTRY_VERIFY_WITH_TIMEOUT(!helper.processIds().isEmpty(), timeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(pictures().size(), 1, timeoutMs);

        QVERIFY(quitEndsInTime(running, request));
        for (const qint64 pid : helper.processIds())
            QVERIFY2(!HangingHelper::exists(pid), qPrintable(u"helper %1 still runs"_s.arg(pid)));
        QCOMPARE(pictures(), QStringList());
    }
};

QTEST_MAIN(TestReadingUnderWay)
#include "tst_x11wm_reading_under_way.moc"
