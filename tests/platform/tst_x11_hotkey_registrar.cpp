#include "platform/HotkeyRegistrar.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr quint8 keycode2 = 11; // the key "2"
constexpr quint16 mod4 = XCB_MOD_MASK_4;
constexpr quint16 mod2 = XCB_MOD_MASK_2;

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

// Another X client, with a connection of its own, competing for the same keys.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool grab(quint8 keycode, quint16 modifiers)
    {
        xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return !error;
    }
    void ungrab(quint8 keycode, quint16 modifiers)
    {
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        // A round trip: the server has handled the ungrab before anyone else asks.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

// Whether Num Lock is on, read from the server's keyboard state.
bool numLockOn()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const bool on = reply && (reply->mask & XCB_MOD_MASK_2);
    std::free(reply);
    return on;
}

} // namespace

class TestX11HotkeyRegistrar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        if (numLockOn())
            xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Escape")});
    }

    void pressesArriveOnce_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("lock");
        QTest::newRow("Command+2") << 19u << 256u << QStringLiteral("super+2") << QString();
        QTest::newRow("Command+2, Num Lock on") << 19u << 256u << QStringLiteral("super+2") << QStringLiteral("Num_Lock");
        QTest::newRow("Command+2, Caps Lock on") << 19u << 256u << QStringLiteral("super+2") << QStringLiteral("Caps_Lock");
        QTest::newRow("Control+Shift+K") << 40u << 4608u << QStringLiteral("ctrl+shift+k") << QString();
        QTest::newRow("Option+Space") << 49u << 2048u << QStringLiteral("alt+space") << QString();
        QTest::newRow("Command+F5") << 96u << 256u << QStringLiteral("super+F5") << QString();
    }
    void pressesArriveOnce()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(QString, keys);
        QFETCH(QString, lock);

        X11HotkeyRegistrar registrar;
        QSignalSpy presses(&registrar, &HotkeyRegistrar::pressed);
        QVERIFY(registrar.registerHotkey(keyCode, modifiers));
        if (!lock.isEmpty())
            xdotool({QStringLiteral("key"), lock});
        xdotool({QStringLiteral("key"), keys});
        QTRY_COMPARE(presses.count(), 1);
        xdotool({QStringLiteral("key"), keys});
        QTRY_COMPARE(presses.count(), 2);
        if (lock == u"Caps_Lock")
            xdotool({QStringLiteral("key"), lock});

        // The same key without the shortcut's modifiers is no press of it.
        xdotool({QStringLiteral("key"), keys.section(u'+', -1)});
        xdotool({QStringLiteral("key"), keys});
        QTRY_COMPARE(presses.count(), 3);
        QTest::qWait(50);
        QCOMPARE(presses.count(), 3);
    }

    void heldKeyCountsOnce()
    {
        X11HotkeyRegistrar registrar;
        QSignalSpy presses(&registrar, &HotkeyRegistrar::pressed);
        QVERIFY(registrar.registerHotkey(19, 256));
        // Held past the server's auto-repeat delay.
        xdotool({QStringLiteral("keydown"), QStringLiteral("super+2"), QStringLiteral("sleep"),
                 QStringLiteral("1.2"), QStringLiteral("keyup"), QStringLiteral("2"), QStringLiteral("super")});
        QTRY_COMPARE(presses.count(), 1);
        xdotool({QStringLiteral("key"), QStringLiteral("super+2")});
        QTRY_COMPARE(presses.count(), 2);
        QTest::qWait(50);
        QCOMPARE(presses.count(), 2);
    }

    void grabHeldByAnotherClientRefuses()
    {
        OtherClient other;
        QVERIFY(other.grab(keycode2, mod4));
        X11HotkeyRegistrar registrar;
        QVERIFY(!registrar.registerHotkey(19, 256));
        other.ungrab(keycode2, mod4);
        QVERIFY(registrar.registerHotkey(19, 256));
        QVERIFY(!other.grab(keycode2, mod4));
    }

    // Only one lock variant is taken elsewhere: the registration fails and gives back the
    // variants it did get.
    void partialGrabIsRolledBack()
    {
        OtherClient other;
        QVERIFY(other.grab(keycode2, mod4 | mod2));
        X11HotkeyRegistrar registrar;
        QVERIFY(!registrar.registerHotkey(19, 256));
        QVERIFY(other.grab(keycode2, mod4));
        QVERIFY(other.grab(keycode2, mod4 | XCB_MOD_MASK_LOCK));
    }

    void unregisterAndReplaceReleaseTheGrab()
    {
        OtherClient other;
        X11HotkeyRegistrar registrar;
        QVERIFY(registrar.registerHotkey(19, 256));
        QVERIFY(!other.grab(keycode2, mod4));
        QVERIFY(registrar.registerHotkey(40, 768));
        QVERIFY(other.grab(keycode2, mod4));
        QVERIFY(!other.grab(45, mod4 | XCB_MOD_MASK_SHIFT));
        registrar.unregisterHotkey();
        QVERIFY(other.grab(45, mod4 | XCB_MOD_MASK_SHIFT));
        registrar.unregisterHotkey(); // harmless twice
    }

    void refusesWhatHasNoX11Meaning_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::newRow("key code with no key") << 52u << 256u;
        QTest::newRow("largest key code") << 4294967295u << 256u;
        QTest::newRow("caps lock bit") << 19u << 1280u;
        QTest::newRow("mask with a foreign low bit") << 19u << 257u;
    }
    void refusesWhatHasNoX11Meaning()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        X11HotkeyRegistrar registrar;
        QVERIFY(registrar.registerHotkey(19, 256));
        QVERIFY(!registrar.registerHotkey(keyCode, modifiers));
        // Nothing stays grabbed, the old shortcut included.
        OtherClient other;
        QVERIFY(other.grab(keycode2, mod4));
    }
};

QTEST_MAIN(TestX11HotkeyRegistrar)
#include "tst_x11_hotkey_registrar.moc"
