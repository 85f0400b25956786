// A new user's shortcut on the real program under a window manager, watched from outside:
// the settings file it seeds and the screen it dims. Desktops keep Super chords for
// themselves, so the shortcut a fresh user gets must be one they pass on: Ctrl+Alt+2.
#include "support/QuorvaneProcesses.h"
#include "support/ScreenSelection.h"
#include "support/X11TestClient.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int timeoutMs = QuorvaneProcesses::startTimeoutMs;
} // namespace

class TestX11wmDefaultShortcutRealBinary : public QObject
{
    Q_OBJECT
    QuorvaneProcesses m_run;

    QString stored(const QString &key) const { return m_run.stored(key).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QuorvaneProcesses::binary()));
        QVERIFY(m_run.reset());
    }
    void cleanupTestCase() { m_run.finish(); }

    void freshUsersCtrlAltTwoStartsASelection()
    {
        EnglishLineWindow white(u"Open the door"_s);
        white.show();
        QVERIFY(QTest::qWaitForWindowExposed(&white));
        const QPoint probe = white.whiteProbe();
        QTRY_COMPARE_WITH_TIMEOUT(screenGrey(probe), 255, timeoutMs);

        m_run.startQuorvane();
        // The first start seeds the shortcut and, once it holds it, completes setup.
        QTRY_COMPARE_WITH_TIMEOUT(stored(u"hasCompletedFirstRun"_s), u"true"_s, timeoutMs);
        QCOMPARE(stored(u"hotkeyKeyCode"_s), u"19"_s);
        QCOMPARE(stored(u"hotkeyModifiers"_s), u"6144"_s);
        QCOMPARE(stored(u"hotkeyDisplay"_s), u"Option+Control+2"_s);
        white.raise();
        QTRY_COMPARE_WITH_TIMEOUT(screenGrey(probe), 255, timeoutMs);

        QVERIFY(xdotool({u"key"_s, u"ctrl+alt+2"_s}));
        // The selection dims the screen at the standard level, 25 % black.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(screenGrey(probe) - qRound(255 * 0.75)) <= 3, timeoutMs);
    }
};

QTEST_MAIN(TestX11wmDefaultShortcutRealBinary)
#include "tst_x11wm_default_shortcut_real_binary.moc"
