/*
 * Drives X11HotkeyRegistrar against a running X server. xdotool types keys and a QSignalSpy counts
 * the pressed signal. OtherX11Client competes for the same passive key grabs, so a grab held by
 * one side shows up as a refusal on the other. Shortcuts are given as the key code and modifier
 * mask the registrar takes, and each row pairs them with xdotool names: 19 with 256 is super+2,
 * which the tests expect on X keycode 11 with Mod4. KeyRepeat shortens the server's autorepeat for
 * a while so a held key repeats within the test.
 */
#include "platform/HotkeyRegistrar.h"

#include "support/X11TestClient.h"

#include <QSignalSpy>
#include <QTest>

// The XKB header names a field `explicit`, which C++ reserves.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace {

constexpr quint8 keycode2 = 11; // the key "2"
constexpr quint16 mod4 = XCB_MOD_MASK_4;
constexpr quint16 mod2 = XCB_MOD_MASK_2;

// How soon and how fast the server repeats a held key (XKB's RepeatKeys), changed for a
// while so a short hold already repeats; the server's own pace comes back on destruction.
class KeyRepeat
{
public:
    KeyRepeat()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        // XKB answers no other request from a client until UseExtension has been sent, so it comes
        // first; its reply is only freed.
        std::free(xcb_xkb_use_extension_reply(
            m_c, xcb_xkb_use_extension(m_c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
        xcb_xkb_get_controls_reply_t *controls =
            xcb_xkb_get_controls_reply(m_c, xcb_xkb_get_controls(m_c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        // Without a reply m_known stays false, so set refuses and the destructor restores nothing.
        if (controls) {
            m_known = true;
            m_savedDelay = controls->repeatDelay;
            m_savedInterval = controls->repeatInterval;
        }
        std::free(controls);
    }
    ~KeyRepeat()
    {
        if (m_known)
            set(m_savedDelay, m_savedInterval);
        xcb_disconnect(m_c);
    }
    KeyRepeat(const KeyRepeat &) = delete;
    KeyRepeat &operator=(const KeyRepeat &) = delete;

    // false when the server has no XKB or refused.
    bool set(quint16 delayMs, quint16 intervalMs)
    {
        if (!m_known)
            return false;
        const uint8_t perKeyRepeat[32] = {};
        // The checked request with xcb_request_check waits for the server's answer, so a refusal
        // is known before set returns. changeControls names only RepeatKeys, so just the delay and
        // interval are applied, and an affectEnabledControls of zero leaves the set of enabled
        // controls as it was.
        xcb_generic_error_t *error = xcb_request_check(
            m_c,
            xcb_xkb_set_controls_checked(m_c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         XCB_XKB_BOOL_CTRL_REPEAT_KEYS, delayMs, intervalMs, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, perKeyRepeat));
        std::free(error);
        return !error;
    }

private:
    xcb_connection_t *m_c;
    bool m_known = false;
    quint16 m_savedDelay = 0;
    quint16 m_savedInterval = 0;
};

} // namespace

class TestX11HotkeyRegistrar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test function and row ends with the locks released, so a Num or Caps Lock left on by a
    // failing row cannot change the modifiers of the next.
    void cleanup() { QVERIFY(releaseLocks()); }

    void pressesArriveOnce_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("lock");
        // The masks add up from the rows' bits: 256 is Command, 2048 Option, 4096 Control and 512
        // Shift, so Option+Control is 6144 and Control+Shift is 4608.
        QTest::newRow("Command+2") << 19u << 256u << QStringLiteral("super+2") << QString();
        QTest::newRow("Command+2, Num Lock on")
            << 19u << 256u << QStringLiteral("super+2") << QStringLiteral("Num_Lock");
        QTest::newRow("Command+2, Caps Lock on")
            << 19u << 256u << QStringLiteral("super+2") << QStringLiteral("Caps_Lock");
        QTest::newRow("Option+Control+2") << 19u << 6144u << QStringLiteral("ctrl+alt+2") << QString();
        QTest::newRow("Option+Control+2, Num Lock on")
            << 19u << 6144u << QStringLiteral("ctrl+alt+2") << QStringLiteral("Num_Lock");
        QTest::newRow("Option+Control+2, Caps Lock on")
            << 19u << 6144u << QStringLiteral("ctrl+alt+2") << QStringLiteral("Caps_Lock");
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
        if (!lock.isEmpty()) {
            QVERIFY(xdotool({QStringLiteral("key"), lock}));
            // Checks that the lock really is on, so the row tests a grab that must still fire with
            // the lock modifier set.
            QVERIFY(lockModifiers() != 0);
        }
        QVERIFY(xdotool({QStringLiteral("key"), keys}));
        QTRY_COMPARE(presses.count(), 1);
        QVERIFY(xdotool({QStringLiteral("key"), keys}));
        QTRY_COMPARE(presses.count(), 2);
        QVERIFY(releaseLocks());

        // The same key without the shortcut's modifiers is no press of it.
        QVERIFY(xdotool({QStringLiteral("key"), keys.section(u'+', -1)}));
        QVERIFY(xdotool({QStringLiteral("key"), keys}));
        QTRY_COMPARE(presses.count(), 3);
        QTest::qWait(50);
        QCOMPARE(presses.count(), 3);
    }

    void heldKeyCountsOnce()
    {
        X11HotkeyRegistrar registrar;
        QSignalSpy presses(&registrar, &HotkeyRegistrar::pressed);
        QVERIFY(registrar.registerHotkey(19, 256));
        // Held well past the server's auto-repeat delay: a dozen repeats and more.
        KeyRepeat repeat;
        // Delay 100 ms and interval 20 ms: the 0.4 s hold below yields about (400 − 100) / 20 = 15
        // repeats, none of which may count.
        QVERIFY(repeat.set(100, 20));
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("super+2"), QStringLiteral("sleep"),
                         QStringLiteral("0.4"), QStringLiteral("keyup"), QStringLiteral("2"),
                         QStringLiteral("super")}));
        QTRY_COMPARE(presses.count(), 1);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+2")}));
        QTRY_COMPARE(presses.count(), 2);
        QTest::qWait(50);
        QCOMPARE(presses.count(), 2);
    }

    void grabHeldByAnotherClientRefuses()
    {
        OtherX11Client other;
        QVERIFY(other.grab(keycode2, mod4));
        X11HotkeyRegistrar registrar;
        // Mac 19 with 256 lands on the same X keycode 11 with Mod4 that the other client holds.
        QVERIFY(!registrar.registerHotkey(19, 256));
        other.ungrab(keycode2, mod4);
        QVERIFY(registrar.registerHotkey(19, 256));
        QVERIFY(!other.grab(keycode2, mod4));
    }

    // Only one lock variant is taken elsewhere: the registration fails and gives back the
    // variants it did get.
    void partialGrabIsRolledBack()
    {
        OtherX11Client other;
        QVERIFY(other.grab(keycode2, mod4 | mod2));
        X11HotkeyRegistrar registrar;
        QVERIFY(!registrar.registerHotkey(19, 256));
        // Both succeed only if the refused registration let go of the variants it had grabbed.
        QVERIFY(other.grab(keycode2, mod4));
        QVERIFY(other.grab(keycode2, mod4 | XCB_MOD_MASK_LOCK));
    }

    void unregisterAndReplaceReleaseTheGrab()
    {
        OtherX11Client other;
        X11HotkeyRegistrar registrar;
        QVERIFY(registrar.registerHotkey(19, 256));
        QVERIFY(!other.grab(keycode2, mod4));
        // 768 is Command+Shift on mac key 40 (k); registering it releases the super+2 grab and
        // takes X keycode 45 with Mod4 | Shift, as the next checks show.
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
        // The largest quint32 cannot fit an X keycode.
        QTest::newRow("largest key code") << 4294967295u << 256u;
        // 1280 is 256 + 1024 and 257 is 256 + 1.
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
        OtherX11Client other;
        // This grab succeeds only if the refused registration also gave up the super+2 grab made
        // before it.
        QVERIFY(other.grab(keycode2, mod4));
    }
};

QTEST_MAIN(TestX11HotkeyRegistrar)
#include "tst_x11_hotkey_registrar.moc"
