#include "workflow/PermissionState.h"

#include "platform/Permissions.h"

#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPermissionState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labels()
    {
        QCOMPARE(Permissions::label(PermissionState::granted), u"已授权"_s);
        QCOMPARE(Permissions::label(PermissionState::missing), u"未授权"_s);
        QVERIFY(PermissionState::granted != PermissionState::missing);
    }

    // The session decides: any X11 client may read the screen; a Wayland-only session
    // gives no X11 access, so capturing is not possible there.
    void sessionDecides_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<PermissionState>("expected");
        QTest::newRow("x11") << QByteArray(":0") << QByteArray() << PermissionState::granted;
        QTest::newRow("wayland with xwayland") << QByteArray(":1") << QByteArray("wayland-0")
                                               << PermissionState::granted;
        QTest::newRow("wayland only") << QByteArray() << QByteArray("wayland-0") << PermissionState::missing;
    }
    void sessionDecides()
    {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(PermissionState, expected);
        // Offscreen tests run without a windowing session of their own, so the session's
        // variables decide here.
        QCOMPARE(QGuiApplication::platformName(), u"offscreen"_s);
        display.isEmpty() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
        waylandDisplay.isEmpty() ? qunsetenv("WAYLAND_DISPLAY") : qputenv("WAYLAND_DISPLAY", waylandDisplay);
        QCOMPARE(Permissions::screenRecording(), expected);
        QCOMPARE(Permissions::accessibility(), expected);
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }
};

QTEST_MAIN(TestPermissionState)
#include "tst_permissionstate.moc"
