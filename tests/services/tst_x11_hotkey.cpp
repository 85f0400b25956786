/*
 * Runs HotkeyManager over X11HotkeyRegistrar on a live X display, typing keys with xdotool and
 * competing for grabs through OtherX11Client. init() clears the three hotkey keys so each test
 * starts from the seeded default, and cleanup() requires releaseLocks to succeed after every test.
 * The tests check that a registered chord triggers once per press, including after Num_Lock is
 * pressed, and that a chord another client holds fails until it is released. They also check the
 * labels for stored values X11 cannot grab, and that a recorded chord releases the old grab and
 * takes the new one.
 */
#include "platform/HotkeyRegistrar.h"
#include "services/HotkeyManager.h"
#include "settings_store/SettingsStore.h"

#include "support/TemporarySettingsStore.h"
#include "support/X11TestClient.h"

#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
// X11 keycodes for the digit 2 and K, the values the stored key codes 19 and 40 are recorded from.
constexpr quint8 keycode2 = 11;
constexpr quint8 keycodeK = 45;
} // namespace

// The hotkey manager over a real key grab: presses typed with xdotool, a competing client.
class TestX11Hotkey : public QObject
{
    Q_OBJECT
    TemporarySettingsStore m_settings;

private Q_SLOTS:
    void init()
    {
        m_settings.remove(SettingsKeys::hotkeyKeyCode);
        m_settings.remove(SettingsKeys::hotkeyModifiers);
        m_settings.remove(SettingsKeys::hotkeyDisplay);
    }
    // Runs after every test, pass or fail, and fails it if releaseLocks returns false.
    void cleanup() { QVERIFY(releaseLocks()); }

    // A fresh settings file grabs Ctrl+Alt+2; one that still holds the earlier default,
    // Super+2, keeps it.
    void shortcutTriggersOncePerPress_data()
    {
        QTest::addColumn<QVariant>("keyCode");
        QTest::addColumn<QVariant>("modifiers");
        QTest::addColumn<QVariant>("display");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        const QVariant absent;
        QTest::newRow("nothing stored")
            << absent << absent << absent << defaultShortcutKeys << u"Ctrl+Alt+2"_s;
        QTest::newRow("Super+2 stored")
            << QVariant(19) << QVariant(256) << QVariant(u"Command+2"_s) << u"super+2"_s << u"Super+2"_s;
    }
    void shortcutTriggersOncePerPress()
    {
        QFETCH(QVariant, keyCode);
        QFETCH(QVariant, modifiers);
        QFETCH(QVariant, display);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        if (keyCode.isValid()) {
            m_settings.setInteger(SettingsKeys::hotkeyKeyCode, keyCode.toLongLong());
            m_settings.setInteger(SettingsKeys::hotkeyModifiers, modifiers.toLongLong());
            m_settings.setString(SettingsKeys::hotkeyDisplay, display.toString());
        }
        X11HotkeyRegistrar registrar;
        int triggers = 0;
        HotkeyManager manager(registrar, m_settings, [&] { ++triggers; });
        QCOMPARE(manager.registrationLabel(), u"已注册 "_s + shown);

        QVERIFY(xdotool({u"key"_s, keys}));
        QTRY_COMPARE(triggers, 1);
        // A second press after Num_Lock must still trigger.
        QVERIFY(xdotool({u"key"_s, u"Num_Lock"_s}));
        QVERIFY(xdotool({u"key"_s, keys}));
        QTRY_COMPARE(triggers, 2);
        // A bare 2 without modifiers must not trigger; the 50 ms wait gives a wrong call time to
        // arrive.
        QVERIFY(xdotool({u"key"_s, u"2"_s}));
        QTest::qWait(50);
        QCOMPARE(triggers, 2);
    }

    void shortcutHeldByAnotherClient()
    {
        OtherX11Client other;
        // The other client takes keycode 11 with the default modifiers first, so the manager's
        // grab fails.
        QVERIFY(other.grab(keycode2, defaultShortcutModifiers));
        X11HotkeyRegistrar registrar;
        HotkeyManager manager(registrar, m_settings);
        QCOMPARE(manager.registrationLabel(), u"Ctrl+Alt+2 注册失败"_s);

        other.ungrab(keycode2, defaultShortcutModifiers);
        manager.restoreDefaultHotkey();
        QCOMPARE(manager.registrationLabel(), u"已注册 Ctrl+Alt+2"_s);
        // After the restore, the other client can no longer grab it, so the manager holds the
        // grab.
        QVERIFY(!other.grab(keycode2, defaultShortcutModifiers));
    }

    void storedShortcutWithoutX11Meaning_data()
    {
        QTest::addColumn<qint64>("keyCode");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<QString>("label");
        // The text seeded beside them names the stored chord, which is the one that failed.
        QTest::newRow("key code with no key") << 52LL << 256LL << u"Super+Key52 注册失败"_s;
        // 1280 is 256 plus 1024, the bit the other test's rows name as caps lock.
        QTest::newRow("modifier bit with no X11 meaning") << 19LL << 1280LL << u"Super+2 注册失败"_s;
    }
    void storedShortcutWithoutX11Meaning()
    {
        QFETCH(qint64, keyCode);
        QFETCH(qint64, modifiers);
        QFETCH(QString, label);
        m_settings.setInteger(SettingsKeys::hotkeyKeyCode, keyCode);
        m_settings.setInteger(SettingsKeys::hotkeyModifiers, modifiers);
        X11HotkeyRegistrar registrar;
        HotkeyManager manager(registrar, m_settings);
        QCOMPARE(manager.registrationLabel(), label);
    }

    // Typed for real into the focused settings window: X11 keycode and Super as Command.
    void recordedShortcutReplacesTheOldGrab()
    {
        X11HotkeyRegistrar registrar;
        int triggers = 0;
        HotkeyManager manager(registrar, m_settings, [&] { ++triggers; });
        QWidget window;
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        // The window must be active so that xdotool's keys reach this application.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        manager.beginRecording();
        QVERIFY(xdotool({u"key"_s, u"super+shift+k"_s}));
        // The typed keys arrive through the X server, so the test waits for the recording to end.
        QTRY_VERIFY(!manager.isRecording());
        QCOMPARE(manager.displayValue(), u"Super+Shift+K"_s);
        QCOMPARE(manager.registrationLabel(), u"已注册 Super+Shift+K"_s);
        QCOMPARE(m_settings.string(SettingsKeys::hotkeyDisplay), u"Command+Shift+K"_s);
        QCOMPARE(m_settings.integer(SettingsKeys::hotkeyKeyCode), 40);
        // 40 is K and 768 is 256 + 512, Command plus Shift.
        QCOMPARE(m_settings.integer(SettingsKeys::hotkeyModifiers), 768);

        QVERIFY(xdotool({u"key"_s, u"super+shift+k"_s}));
        // Typing the recorded chord fires the handler once.
        QTRY_COMPARE(triggers, 1);
        OtherX11Client other;
        // The default chord is free again, so the old grab was released.
        QVERIFY(other.grab(keycode2, defaultShortcutModifiers));
        // The other client cannot grab K with Mod4 and Shift, because the manager holds it.
        QVERIFY(!other.grab(keycodeK, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
    }
};

// QTEST_MAIN creates a QApplication, which the window test needs.
QTEST_MAIN(TestX11Hotkey)
#include "tst_x11_hotkey.moc"
