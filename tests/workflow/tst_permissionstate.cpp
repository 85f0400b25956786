/*
 * Checks the Chinese permission labels, then how SessionPermissionProvider turns the DISPLAY,
 * WAYLAND_DISPLAY and XDG_SESSION_TYPE variables into screen-recording and accessibility states,
 * and what a hotkey trigger does under Wayland. Each case sets the variables with enter(), builds
 * or uses the provider while they are set, and calls leave() to unset all three afterwards. The
 * last test gives AppWorkflow the real session provider in place of the fake one, so the
 * environment alone decides the outcome. It then reads what the fakes in TestServices recorded:
 * alerts, beep, overlay status and selection presentation.
 */
#include "workflow/PermissionState.h"

#include "support/Fakes.h"
#include "support/TestServices.h"

#include "platform/Alerts.h"
#include "platform/Permissions.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The variables that tell which kind of session this process runs in.
struct Session {
    // Each field holds the variable's value. An empty array makes enter() unset the variable
    // rather than set it to an empty string.
    QByteArray display;
    QByteArray waylandDisplay;
    QByteArray sessionType;
};

// Writes all three variables on every call, so the environment matches the given session exactly
// and nothing is left over from an earlier row.
void enter(const Session &session)
{
    const auto set = [](const char *name, const QByteArray &value) {
        // Null and empty arrays both unset the variable, so this helper can never set a variable
        // to an empty value.
        value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    };
    set("DISPLAY", session.display);
    set("WAYLAND_DISPLAY", session.waylandDisplay);
    set("XDG_SESSION_TYPE", session.sessionType);
}

void leave()
{
    // An all-empty Session unsets DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE. It does not
    // restore the values the process started with.
    enter({});
}

} // namespace

// Registering Session lets QTest::addColumn<Session> and QFETCH carry it as row data.
Q_DECLARE_METATYPE(Session)

class TestPermissionState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labels()
    {
        // The labels are the Chinese texts for authorized and not authorized.
        QCOMPARE(Permissions::label(PermissionState::granted), u"已授权"_s);
        QCOMPARE(Permissions::label(PermissionState::missing), u"未授权"_s);
        QVERIFY(PermissionState::granted != PermissionState::missing);
    }

    // Any X11 client may read the screen. A Wayland session cannot be read, also when
    // XWayland gives it an X server: that server holds only the X11 windows.
    void sessionDecides_data()
    {
        // Columns: the session's variables, the expected screen-recording state, and the expected
        // accessibility state.
        QTest::addColumn<Session>("session");
        QTest::addColumn<PermissionState>("screen");
        QTest::addColumn<PermissionState>("accessibility");
        QTest::newRow("x11") << Session{":0", {}, "x11"} << PermissionState::granted
                             << PermissionState::granted;
        QTest::newRow("x11, type unset")
            << Session{":0", {}, {}} << PermissionState::granted << PermissionState::granted;
        QTest::newRow("wayland with xwayland")
            << Session{":1", "wayland-0", "wayland"} << PermissionState::missing << PermissionState::granted;
        QTest::newRow("wayland display, type unset")
            << Session{":1", "wayland-0", {}} << PermissionState::missing << PermissionState::granted;
        // XDG_SESSION_TYPE set to wayland is enough to deny screen reading, even with no
        // WAYLAND_DISPLAY.
        QTest::newRow("wayland type, display unset")
            << Session{":1", {}, "wayland"} << PermissionState::missing << PermissionState::granted;
        // Accessibility follows DISPLAY alone. It is granted in every row where DISPLAY is set and
        // missing in the two rows without it.
        QTest::newRow("wayland only")
            << Session{{}, "wayland-0", "wayland"} << PermissionState::missing << PermissionState::missing;
        QTest::newRow("neither") << Session{} << PermissionState::missing << PermissionState::missing;
    }
    void sessionDecides()
    {
        QFETCH(Session, session);
        QFETCH(PermissionState, screen);
        QFETCH(PermissionState, accessibility);
        // Offscreen tests run without a windowing session of their own, so the session's
        // variables decide here.
        QCOMPARE(QGuiApplication::platformName(), u"offscreen"_s);
        // The provider is built after enter() and queried before leave(), so both answers are
        // taken under this row's variables.
        enter(session);
        const SessionPermissionProvider provider;
        QCOMPARE(Permissions::screenRecording(provider), screen);
        QCOMPARE(Permissions::accessibility(provider), accessibility);
        leave();
    }

    // Under Wayland the shortcut ends in the missing-permission alert, not in a black
    // capture.
    void waylandTriggerAlerts()
    {
        TestServices fakes;
        FakeAlertPresenter &alerts = fakes.alerts;
        fakes.settings().setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        SessionPermissionProvider session;
        AppWorkflow::Services services = fakes.services();
        // Swaps the fake permission provider for the session-based one, so the Wayland variables
        // set below decide the trigger's outcome.
        services.permissions = &session;
        AppWorkflow workflow(services);

        // The trigger is handled while the variables are set. The checks after leave() only read
        // state the fakes have already recorded.
        enter({":1", "wayland-0", "wayland"});
        workflow.handleHotkeyTrigger();
        leave();

        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts[0].title, u"缺少屏幕录制权限"_s);
        // The alert comes first and the beep second; this order is part of the expectation.
        QCOMPARE(alerts.events, (QStringList{u"alert"_s, u"beep"_s}));
        QCOMPARE(workflow.overlayStatus(), u"缺少屏幕录制权限"_s);
        // The selection overlay was never presented, so the trigger stopped before any capture
        // began.
        QCOMPARE(fakes.selection.presentCount, 0);
    }
};

QTEST_MAIN(TestPermissionState)
#include "tst_permissionstate.moc"
