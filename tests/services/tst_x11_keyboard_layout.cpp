// Shortcut names under a layout other than US: the French AZERTY layout loaded on the test
// X server, where the key that sits in the US Q position is labelled A.
#include "platform/HotkeyRegistrar.h"
#include "platform/KeyboardLayout.h"
#include "services/HotkeyManager.h"
#include "settings_store/SettingsStore.h"

#include "support/TemporarySettingsStore.h"
#include "support/X11TestClient.h"

#include <QProcess>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
// X11 keycodes (evdev) of two keys: the US Q position and the US 2 position.
constexpr quint32 keycodeQPosition = 24;
constexpr quint32 keycode2Position = 11;

bool setLayout(const QString &layout)
{
    QProcess process;
    process.start(u"setxkbmap"_s, {layout});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}
} // namespace

class TestX11KeyboardLayout : public QObject
{
    Q_OBJECT
    TemporarySettingsStore m_settings;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(KeyboardLayout::keyText(keycodeQPosition), std::optional<QString>(u"q"_s));
        QVERIFY(setLayout(u"fr"_s));
        QTRY_COMPARE_WITH_TIMEOUT(KeyboardLayout::keyText(keycodeQPosition), std::optional<QString>(u"a"_s),
                                  10000);
        QCOMPARE(KeyboardLayout::keyText(keycode2Position), std::optional<QString>(u"é"_s));
    }
    void init()
    {
        m_settings.remove(SettingsKeys::hotkeyKeyCode);
        m_settings.remove(SettingsKeys::hotkeyModifiers);
        m_settings.remove(SettingsKeys::hotkeyDisplay);
    }
    void cleanup() { QVERIFY(releaseLocks()); }

    // Typed for real: the key labelled A is stored as the physical key (code 12, the US Q
    // position) and named A.
    void recordingNamesTheKeyByTheLayout()
    {
        X11HotkeyRegistrar registrar;
        int triggers = 0;
        HotkeyManager manager(registrar, m_settings, [&] { ++triggers; });
        QWidget window;
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        manager.beginRecording();
        QVERIFY(xdotool({u"key"_s, u"super+a"_s}));
        QTRY_VERIFY(!manager.isRecording());
        QCOMPARE(m_settings.integer(SettingsKeys::hotkeyKeyCode), 12);
        QCOMPARE(m_settings.integer(SettingsKeys::hotkeyModifiers), 256);
        QCOMPARE(m_settings.string(SettingsKeys::hotkeyDisplay), u"Command+A"_s);
        QCOMPARE(manager.displayValue(), u"Super+A"_s);
        QCOMPARE(manager.registrationLabel(), u"已注册 Super+A"_s);

        QCOMPARE(triggers, 0);
        QVERIFY(xdotool({u"key"_s, u"super+a"_s}));
        QTRY_COMPARE(triggers, 1);
    }

    // No key event at start-up: a stored shortcut is named by the layout in use.
    void storedShortcutIsNamedByTheLayout_data()
    {
        QTest::addColumn<QVariant>("keyCode");
        QTest::addColumn<QVariant>("modifiers");
        QTest::addColumn<QVariant>("display");
        QTest::addColumn<QString>("shown");
        const QVariant absent;
        QTest::newRow("the default") << absent << absent << absent << u"Ctrl+Alt+É"_s;
        QTest::newRow("stored with its US name")
            << QVariant(12) << QVariant(768) << QVariant(u"Command+Shift+Q"_s) << u"Super+Shift+A"_s;
        QTest::newRow("recorded under this layout")
            << QVariant(12) << QVariant(2048) << QVariant(u"Option+A"_s) << u"Alt+A"_s;
        QTest::newRow("text naming other keys")
            << QVariant(12) << QVariant(256) << QVariant(u"Command+Z"_s) << u"Super+Z"_s;
    }
    void storedShortcutIsNamedByTheLayout()
    {
        QFETCH(QVariant, keyCode);
        QFETCH(QVariant, modifiers);
        QFETCH(QVariant, display);
        QFETCH(QString, shown);
        if (keyCode.isValid())
            m_settings.setInteger(SettingsKeys::hotkeyKeyCode, keyCode.toLongLong());
        if (modifiers.isValid())
            m_settings.setInteger(SettingsKeys::hotkeyModifiers, modifiers.toLongLong());
        if (display.isValid())
            m_settings.setString(SettingsKeys::hotkeyDisplay, display.toString());
        X11HotkeyRegistrar registrar;
        HotkeyManager manager(registrar, m_settings);
        QCOMPARE(manager.displayValue(), shown);
        QCOMPARE(manager.registrationLabel(), u"已注册 "_s + shown);
    }
};

QTEST_MAIN(TestX11KeyboardLayout)
#include "tst_x11_keyboard_layout.moc"
