/*
 * Checks FloatingPanel's native window setup on a live X server, along with the session permission
 * provider. The helpers talk XCB over Qt's own X11 connection, so the test reads what is set on
 * the native window itself rather than what Qt reports. One test shows a full-screen
 * screenSaver-level panel and expects it to take focus. The other builds a floating card and
 * checks its flipped geometry and that it sits on every desktop.
 */
#include "overlays/FloatingPanel.h"

#include "platform/DisplayServer.h"
#include "platform/Permissions.h"
#include "platform/ScreenGeometry.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// This assumes the xcb platform plugin; on any other platform the native interface is null.
xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char *name)
{
    // Passing 1 as only_if_exists looks the name up without creating it, so an unknown name gives
    // XCB_ATOM_NONE, and a failed request (null reply) maps to the same value.
    auto *reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // XCB replies are malloc'd and owned by the caller; free on null does nothing.
    free(reply);
    return a;
}

QList<uint32_t> windowProperty(QWidget &w, const char *name)
{
    QList<uint32_t> values;
    // Offset 0 and length 64 count 32-bit units, so at most 64 values are read and longer
    // properties come back cut short.
    auto cookie = xcb_get_property(connection(), 0, xcb_window_t(w.winId()), atom(name),
                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    if (auto *reply = xcb_get_property_reply(connection(), cookie, nullptr)) {
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        // The value length is in bytes, so dividing by 4 counts 32-bit items, which reads right
        // for format-32 properties such as _NET_WM_DESKTOP and atom lists.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values.append(data[i]);
        free(reply);
    }
    return values;
}

} // namespace

class TestFloatingPanel : public QObject
{
    Q_OBJECT

    X11DisplayServer m_display;

private Q_SLOTS:
    void overlayPanelCoversItsRectAndTakesFocus()
    {
        FloatingPanel panel(QRectF(0, 0, 1440, 900), FloatingPanel::Level::screenSaver, m_display);
        QVERIFY(panel.canBecomeKey());
        QVERIFY(panel.canBecomeMain());
        QVERIFY(panel.windowFlags() & Qt::X11BypassWindowManagerHint);
        QVERIFY(panel.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(panel.testAttribute(Qt::WA_TranslucentBackground));
        panel.makeKeyAndOrderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The flip keeps this rect: y = 900 - 0 - 900 = 0.
        QCOMPARE(panel.geometry(), QRect(0, 0, 1440, 900));
        // Activation comes back from the X server asynchronously, so this polls.
        QTRY_VERIFY(panel.isActiveWindow());
        panel.orderOut();
        QVERIFY(!panel.isVisible());
    }

    void cardPanelSitsAtItsGlobalFrameOnEveryDesktop()
    {
        // Global (y up) 100, 700 is Qt (y down) 100, 900 - 700 - 60 = 140.
        FloatingPanel card(QRectF(100, 700, 220, 60), FloatingPanel::Level::floating, m_display);
        QVERIFY(!(card.windowFlags() & Qt::X11BypassWindowManagerHint));
        QVERIFY(card.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(card.testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(card.geometry(), QRect(100, 140, 220, 60));
        QCOMPARE(card.frameRect(), QRectF(100, 700, 220, 60));
        // Under EWMH, 0xFFFFFFFF means the window shows on all desktops.
        QCOMPARE(windowProperty(card, "_NET_WM_DESKTOP"), QList<uint32_t>{0xFFFFFFFF});
        QVERIFY(windowProperty(card, "_NET_WM_STATE").contains(atom("_NET_WM_STATE_STICKY")));
        card.setMovableByWindowBackground(true);
        QVERIFY(card.isMovableByWindowBackground());
    }

    void x11SessionGrantsBothPermissions()
    {
        const SessionPermissionProvider session;
        QVERIFY(session.screenCaptureAllowed());
        QVERIFY(session.accessibilityTrusted());
    }
};

QTEST_MAIN(TestFloatingPanel)
#include "tst_x11_floatingpanel.moc"
