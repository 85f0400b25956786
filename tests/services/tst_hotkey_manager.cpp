/*
 * Checks how HotkeyManager seeds the hotkey settings, registers the stored chord with a registrar,
 * records a new chord from key presses and reports each outcome in its label. Every test builds a
 * FakeHotkeyRegistrar and a HotkeyManager over one TemporarySettingsStore, and init() clears the
 * three hotkey keys first, so the constructor's seeding and its registration attempt start from a
 * known file. Recording tests send synthetic key events to a KeyCatcher through press(). A press
 * the manager consumes never reaches the widget, so KeyCatcher::presses shows whether the
 * recording claimed it. In the data rows 256 goes with Command, 512 with Shift, 2048 with Option
 * and 4096 with Control, so the default mask 6144 is Option plus Control.
 */
#include "platform/KeyCodes.h"
#include "services/HotkeyManager.h"
#include "settings_store/SettingsStore.h"

#include "support/FakeHotkeyRegistrar.h"
#include "support/TemporarySettingsStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// The label expected when a recorded press carries none of Super, Alt, Ctrl or Shift;
// keyWithoutModifierIsRefused compares against it.
const QString refusal = u"快捷键至少要包含 Super / Alt / Ctrl / Shift"_s;

// Counts the key presses that reach it.
class KeyCatcher : public QWidget
{
public:
    // Only keyPressEvent raises it, so it stays at zero while the manager swallows every press
    // sent to the widget.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++presses; }
};

// A key press as the X11 platform delivers it: the X keycode and Qt's modifiers.
void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers, quint32 x11KeyCode,
           const QString &text = {}, quint32 nativeModifiers = 0)
{
    // The scan-code argument carries the X11 keycode, which the manager must turn into the stored
    // key code: in recordsShortcut_data, 11 becomes 19 for the digit 2 and 45 becomes 40 for K.
    // The native virtual key is left at 0.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, x11KeyCode, 0, nativeModifiers, text);
    // sendEvent delivers synchronously through QApplication::notify, so application-wide event
    // filters see the press before the widget, and the press's effect is visible to the next
    // statement without spinning the event loop.
    QApplication::sendEvent(target, &event);
}

} // namespace

// m_store is one temporary settings file that lives for the whole run, which is why init() has to
// reset it before each test.
class TestHotkeyManager : public QObject
{
    Q_OBJECT
    TemporarySettingsStore m_store;
    // Returns the temporary store as its SettingsStore base, the type HotkeyManager's constructor
    // takes.
    SettingsStore &store() { return m_store; }

private Q_SLOTS:
    // Runs before every test function. Without it, a chord written by an earlier test would be
    // read as the stored hotkey and the seeding results would change.
    void init()
    {
        store().remove(SettingsKeys::hotkeyKeyCode);
        store().remove(SettingsKeys::hotkeyModifiers);
        store().remove(SettingsKeys::hotkeyDisplay);
    }

    // The settings keep the stored form ("Option+Control+2"); the user reads this system's
    // words in its order.
    void seedsAndRegisters_data()
    {
        // The first three columns are what gets written before the manager starts, where an
        // invalid QVariant means the key is left absent. The others are what the store and the
        // manager must hold afterwards.
        QTest::addColumn<QVariant>("storedCode");
        QTest::addColumn<QVariant>("storedMask");
        QTest::addColumn<QVariant>("storedDisplay");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("shown");
        // A default-constructed QVariant is invalid, and storeNumber and the display write both
        // skip it.
        const QVariant absent;
        // With nothing stored, all three keys are seeded: key code 19, mask 6144 and the stored
        // words Option+Control+2, which the user sees as Ctrl+Alt+2.
        QTest::newRow("nothing stored")
            << absent << absent << absent << 19LL << 6144LL << u"Option+Control+2"_s << u"Ctrl+Alt+2"_s;
        // A text the manager writes names the chord it registers.
        QTest::newRow("empty display") << QVariant(40) << QVariant(768) << QVariant(QString()) << 40LL
                                       << 768LL << u"Command+Shift+K"_s << u"Super+Shift+K"_s;
        // The stored mask 256 by itself is kept when only the text is empty, and the text is
        // rebuilt from the numbers as Command+2.
        QTest::newRow("empty display, Super+2") << QVariant(19) << QVariant(256) << QVariant(QString())
                                                << 19LL << 256LL << u"Command+2"_s << u"Super+2"_s;
        // Only the missing mask is seeded with 6144. The stored key code 40 stays, which gives
        // Option+Control+K.
        QTest::newRow("key code only")
            << QVariant(40) << absent << absent << 40LL << 6144LL << u"Option+Control+K"_s << u"Ctrl+Alt+K"_s;
        // A text stored beside a key or mask that had to be seeded named another chord.
        QTest::newRow("Super+2 text, mask missing")
            << QVariant(19) << absent << QVariant(u"Command+2"_s) << 19LL << 6144LL << u"Option+Control+2"_s
            << u"Ctrl+Alt+2"_s;
        // A mask stored as text counts as missing, so the outcome matches the row above.
        QTest::newRow("Super+2 text, mask not a number")
            << QVariant(19) << QVariant(u"Command"_s) << QVariant(u"Command+2"_s) << 19LL << 6144LL
            << u"Option+Control+2"_s << u"Ctrl+Alt+2"_s;
        // The key code is seeded with 19 and the stored mask 256 stays. The stale text Command+3
        // is replaced by Command+2, the text of the chord actually registered.
        QTest::newRow("Super+3 text, key code missing") << absent << QVariant(256) << QVariant(u"Command+3"_s)
                                                        << 19LL << 256LL << u"Command+2"_s << u"Super+2"_s;
        // Both numbers are seeded, so the text naming K is replaced by the default's text.
        QTest::newRow("Super+K text, both missing") << absent << absent << QVariant(u"Command+K"_s) << 19LL
                                                    << 6144LL << u"Option+Control+2"_s << u"Ctrl+Alt+2"_s;
        // The earlier default, Super+2, is kept as it is stored: registered and shown.
        QTest::newRow("Super+2 stored") << QVariant(19) << QVariant(256) << QVariant(u"Command+2"_s) << 19LL
                                        << 256LL << u"Command+2"_s << u"Super+2"_s;
        // The key code is seeded with 19 beside the stored mask 4096. The rebuilt text, Control+2,
        // happens to equal the stored one.
        QTest::newRow("mask only") << absent << QVariant(4096) << QVariant(u"Control+2"_s) << 19LL << 4096LL
                                   << u"Control+2"_s << u"Ctrl+2"_s;
        // When neither number is seeded, a non-empty stored text is kept and shown as it is, even
        // when it names a chord that does not match the numbers.
        QTest::newRow("display not matching") << QVariant(40) << QVariant(768) << QVariant(u"Hyper+Q"_s)
                                              << 40LL << 768LL << u"Hyper+Q"_s << u"Hyper+Q"_s;
        // Shows the display order: the stored order Command, Option, Control, Shift is shown as
        // Super, Ctrl, Alt, Shift, so Ctrl moves ahead of Alt. The mask 6912 is 256+512+2048+4096.
        QTest::newRow("stored words of every modifier")
            << QVariant(48) << QVariant(6912) << QVariant(u"Command+Option+Control+Shift+Tab"_s) << 48LL
            << 6912LL << u"Command+Option+Control+Shift+Tab"_s << u"Super+Ctrl+Alt+Shift+Tab"_s;
        // The text is kept although key 40 with mask 256 is another chord. The shown form
        // translates the text word by word and is not rebuilt from the numbers.
        QTest::newRow("stored words naming other keys")
            << QVariant(40) << QVariant(256) << QVariant(u"Option+Control+2"_s) << 40LL << 256LL
            << u"Option+Control+2"_s << u"Ctrl+Alt+2"_s;
        // A key name such as < passes through unchanged; only the modifier word is translated.
        QTest::newRow("stored words, other key name")
            << QVariant(10) << QVariant(2048) << QVariant(u"Option+<"_s) << 10LL << 2048LL << u"Option+<"_s
            << u"Alt+<"_s;
    }
    // Constructing the manager alone must write the seeded values to the store and register
    // exactly once, with the same numbers the store ends up holding.
    void seedsAndRegisters()
    {
        QFETCH(QVariant, storedCode);
        QFETCH(QVariant, storedMask);
        QFETCH(QVariant, storedDisplay);
        QFETCH(qint64, code);
        QFETCH(qint64, mask);
        QFETCH(QString, display);
        QFETCH(QString, shown);
        // A text where a number belongs is written as text, as a hand edit leaves it.
        const auto storeNumber = [this](const SettingKey &key, const QVariant &value) {
            if (value.typeId() == QMetaType::QString)
                store().setString(key.name, value.toString());
            else if (value.isValid())
                store().setInteger(key, value.toLongLong());
        };
        storeNumber(SettingsKeys::hotkeyKeyCode, storedCode);
        storeNumber(SettingsKeys::hotkeyModifiers, storedMask);
        if (storedDisplay.isValid())
            store().setString(SettingsKeys::hotkeyDisplay, storedDisplay.toString());

        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        // Reads the store after construction, so seeding must reach the file and not only the
        // manager's own state.
        QCOMPARE(store().integer(SettingsKeys::hotkeyKeyCode), code);
        QCOMPARE(store().integer(SettingsKeys::hotkeyModifiers), mask);
        QCOMPARE(store().string(SettingsKeys::hotkeyDisplay), display);
        QCOMPARE(manager.displayValue(), shown);
        QCOMPARE(manager.registrationLabel(), u"已注册 "_s + shown);
        QCOMPARE(manager.isRecording(), false);
        // One attempt, from the constructor; seeding does not register a second time.
        QCOMPARE(registrar.attempts.size(), 1);
        QCOMPARE(registrar.attempts.first().keyCode, quint32(code));
        QCOMPARE(registrar.attempts.first().modifiers, quint32(mask));
    }

    // Values no recording writes, e.g. edited into the file by hand, read as absent: the
    // default takes their place in the file and is registered.
    void badStoredValuesReadAsAbsent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row writes its value as raw text under one key's name, and the other key stays
        // absent.
        const QString code = SettingsKeys::hotkeyKeyCode.name;
        const QString mask = SettingsKeys::hotkeyModifiers.name;
        QTest::newRow("code as text") << code << u"abc"_s;
        QTest::newRow("code empty") << code << QString();
        QTest::newRow("code negative") << code << u"-1"_s;
        // 4294967296 is 2^32, one past the largest quint32, which largestValuesReachTheRegistrar
        // shows is accepted.
        QTest::newRow("code above 32 bits") << code << u"4294967296"_s;
        // This value does not fit in a qint64 either.
        QTest::newRow("code beyond 64 bits") << code << u"99999999999999999999"_s;
        QTest::newRow("code fractional") << code << u"19.5"_s;
        // Names a whole number but is still refused; only a plain decimal integer is read.
        QTest::newRow("code whole but written as a fraction") << code << u"19.0"_s;
        // Equal to 19 in hexadecimal, yet refused like any other text.
        QTest::newRow("code in hexadecimal") << code << u"0x13"_s;
        QTest::newRow("mask as text") << mask << u"Command"_s;
        QTest::newRow("mask negative") << mask << u"-256"_s;
        // 4294967552 is 2^32 + 256, so keeping only its low 32 bits would wrongly give the mask
        // 256.
        QTest::newRow("mask above 32 bits") << mask << u"4294967552"_s;
        QTest::newRow("mask fractional") << mask << u"256.5"_s;
    }
    void badStoredValuesReadAsAbsent()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The absent other key is seeded as well, so both numbers must end at the defaults
        // whichever key held the bad value.
        store().setString(key, value);

        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        // The label names the default chord, so a single bad value sends the manager fully back to
        // Ctrl+Alt+2.
        QCOMPARE(manager.registrationLabel(), u"已注册 Ctrl+Alt+2"_s);
        QCOMPARE(registrar.attempts.size(), 1);
        QCOMPARE(registrar.attempts.first().keyCode, 19u);
        QCOMPARE(registrar.attempts.first().modifiers, 6144u);
        // The bad value is overwritten in the file with the default, not only ignored in memory.
        QCOMPARE(store().integer(SettingsKeys::hotkeyKeyCode), 19);
        QCOMPARE(store().integer(SettingsKeys::hotkeyModifiers), 6144);
    }

    // A mask without Super, Alt, Ctrl or Shift would take the bare key from every
    // application: it is never registered, and the stored values stay.
    void maskWithoutModifierIsNeverRegistered_data()
    {
        QTest::addColumn<qint64>("mask");
        QTest::newRow("zero") << 0LL;
        // Only the bit this row names as caps lock, which does not count as a modifier.
        QTest::newRow("caps lock only") << 1024LL;
        // Sets only bits outside KeyCodes::carbonModifierBits, which shows that no other bit
        // counts as a modifier.
        QTest::newRow("bits of no modifier") << qint64(~KeyCodes::carbonModifierBits);
    }
    void maskWithoutModifierIsNeverRegistered()
    {
        QFETCH(qint64, mask);
        store().setInteger(SettingsKeys::hotkeyKeyCode, 19);
        store().setInteger(SettingsKeys::hotkeyModifiers, mask);

        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        // The registrar is never asked, so the refusal comes from the manager itself.
        QVERIFY(registrar.attempts.isEmpty());
        QVERIFY(!manager.isRegistered());
        // The failure label is the display value plus the failure suffix, compared through
        // displayValue so the rows need not spell the text.
        QCOMPARE(manager.registrationLabel(), manager.displayValue() + u" 注册失败"_s);
        // Unlike the unreadable values in badStoredValuesReadAsAbsent, a well-formed but
        // modifier-less mask stays in the file unchanged.
        QCOMPARE(store().integer(SettingsKeys::hotkeyModifiers), mask);
    }

    // 4294967295 is the largest quint32. Both values reach the registrar unchanged, so the
    // accepted range runs to the top of 32 bits with no truncation, and this mask includes
    // modifier bits.
    void largestValuesReachTheRegistrar()
    {
        store().setInteger(SettingsKeys::hotkeyKeyCode, 4294967295LL);
        store().setInteger(SettingsKeys::hotkeyModifiers, 4294967295LL);
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        QCOMPARE(registrar.attempts.size(), 1);
        QCOMPARE(registrar.attempts.first().keyCode, 4294967295u);
        QCOMPARE(registrar.attempts.first().modifiers, 4294967295u);
    }

    void refusedRegistrationDropsTheOldOne()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        // The constructor has registered the default chord.
        QVERIFY(registrar.current);
        // The fake refuses the registration attempts that follow.
        registrar.refuse = true;
        // Registers the default again. The old registration is dropped even though the new one
        // fails, so no stale chord stays registered.
        manager.restoreDefaultHotkey();
        QCOMPARE(manager.registrationLabel(), u"Ctrl+Alt+2 注册失败"_s);
        QVERIFY(!registrar.current);
        QCOMPARE(registrar.unregisterCount, 1);
        // Without a registration there is nothing more to drop.
        manager.unregisterHotkey();
        QCOMPARE(registrar.unregisterCount, 1);
    }

    // The handler must not run inside the registrar's press call; it runs later from the event
    // loop, once per press.
    void everyPressTriggersOnceAfterTheHandlerReturns()
    {
        FakeHotkeyRegistrar registrar;
        int triggers = 0;
        HotkeyManager manager(registrar, store(), [&] { ++triggers; });
        registrar.press();
        // The handler has not run yet right after the press returns.
        QCOMPARE(triggers, 0);
        // QTRY_COMPARE spins the event loop until the value matches or the timeout passes.
        QTRY_COMPARE(triggers, 1);
        registrar.press();
        registrar.press();
        // Two presses in a row give two calls; they are not merged.
        QTRY_COMPARE(triggers, 3);
        // An extra 20 ms wait shows that no late extra call arrives.
        QTest::qWait(20);
        QCOMPARE(triggers, 3);
    }

    // A press that comes while the shortcut is being grabbed, before the constructor has
    // returned, already finds its handler.
    void aPressDuringTheGrabFindsTheHandler()
    {
        // Presses from inside registerHotkey, that is, while HotkeyManager's constructor is still
        // running.
        class PressingRegistrar : public FakeHotkeyRegistrar
        {
        public:
            bool registerHotkey(quint32 keyCode, quint32 modifiers) override
            {
                const bool registered = FakeHotkeyRegistrar::registerHotkey(keyCode, modifiers);
                press();
                // Returns the base class result, so the registration itself still succeeds.
                return registered;
            }
        } registrar;
        int triggers = 0;
        HotkeyManager manager(registrar, store(), [&] { ++triggers; });
        // The handler given to the constructor must be in place before the first registration;
        // otherwise this press would be lost.
        QTRY_COMPARE(triggers, 1);
    }

    void recordsShortcut_data()
    {
        // The first four columns describe the key event as delivered. The rest are the stored
        // words, mask, stored key code and shown text that the recording must produce.
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("x11KeyCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display");
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Command+2") << int(Qt::Key_2) << Qt::KeyboardModifiers(Qt::MetaModifier) << 11u
                                   << u"2"_s << u"Command+2"_s << 256u << 19u << u"Super+2"_s;
        QTest::newRow("Command+Shift+K")
            << int(Qt::Key_K) << (Qt::ShiftModifier | Qt::MetaModifier) << 45u << u"K"_s
            << u"Command+Shift+K"_s << 768u << 40u << u"Super+Shift+K"_s;
        // Space types " ", yet it is stored by the name Space; X11 keycode 65 becomes 49.
        QTest::newRow("Option+Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::AltModifier) << 65u
                                      << u" "_s << u"Option+Space"_s << 2048u << 49u << u"Alt+Space"_s;
        // Return types "\r" and is stored as Return, with key code 36.
        QTest::newRow("Control+Return")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << 36u << u"\r"_s
            << u"Control+Return"_s << 4096u << 36u << u"Ctrl+Return"_s;
        QTest::newRow("all four with Tab")
            << int(Qt::Key_Tab)
            << (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) << 23u
            << u"\t"_s << u"Command+Option+Control+Shift+Tab"_s << 6912u << 48u
            << u"Super+Ctrl+Alt+Shift+Tab"_s;
        // Recording the default from real keys gives the same numbers seeding writes: 19 and 6144.
        QTest::newRow("Control+Option+2, the default")
            << int(Qt::Key_2) << (Qt::AltModifier | Qt::ControlModifier) << 11u << u"2"_s
            << u"Option+Control+2"_s << 6144u << 19u << u"Ctrl+Alt+2"_s;
        // Backspace is stored under the name Delete, and X11 keycode 22 becomes 51.
        QTest::newRow("Shift+Backspace")
            << int(Qt::Key_Backspace) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 22u << u"\b"_s
            << u"Shift+Delete"_s << 512u << 51u << u"Shift+Delete"_s;
        // Shift+2 types @, yet the name stays 2 and the key code 19, so the modifiers do not
        // change the key's name.
        QTest::newRow("characters ignore modifiers")
            << int(Qt::Key_At) << (Qt::ShiftModifier | Qt::MetaModifier) << 11u << u"@"_s
            << u"Command+Shift+2"_s << 768u << 19u << u"Super+Shift+2"_s;
        // The keypad flag adds no mask bit, so the mask is 256 alone; X11 keycode 84 becomes 87.
        QTest::newRow("keypad digit") << int(Qt::Key_5) << (Qt::MetaModifier | Qt::KeypadModifier) << 84u
                                      << u"5"_s << u"Command+5"_s << 256u << 87u << u"Super+5"_s;
        // F1 types no text, so the name falls back to Key followed by the stored key code, 122.
        QTest::newRow("F1 types nothing")
            << int(Qt::Key_F1) << Qt::KeyboardModifiers(Qt::ControlModifier) << 67u << QString()
            << u"Control+Key122"_s << 4096u << 122u << u"Ctrl+Key122"_s;
        // Qt::Key_Less with X11 keycode 94 is stored as key 10 under the name <, the event's text.
        QTest::newRow("ISO key from the event")
            << int(Qt::Key_Less) << Qt::KeyboardModifiers(Qt::AltModifier) << 94u << u"<"_s << u"Option+<"_s
            << 2048u << 10u << u"Alt+<"_s;
        // The same key with Ctrl types the control character 0x1c, which gives no name, so it
        // falls back to Key10.
        QTest::newRow("control character is no name")
            << int(Qt::Key_Less) << Qt::KeyboardModifiers(Qt::ControlModifier) << 94u << u"\x1c"_s
            << u"Control+Key10"_s << 4096u << 10u << u"Ctrl+Key10"_s;
    }
    void recordsShortcut()
    {
        QFETCH(int, qtKey);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, x11KeyCode);
        QFETCH(QString, text);
        QFETCH(QString, display);
        QFETCH(quint32, mask);
        QFETCH(quint32, keyCode);
        QFETCH(QString, shown);

        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        // The widget is never shown; press() delivers to it directly.
        KeyCatcher target;
        manager.beginRecording();
        QCOMPARE(manager.isRecording(), true);
        // While recording, the label asks for a new shortcut.
        QCOMPARE(manager.registrationLabel(), u"请按下新的快捷键"_s);

        press(&target, qtKey, modifiers, x11KeyCode, text);
        // The press that ends the recording is swallowed before it reaches the widget.
        QCOMPARE(target.presses, 0);
        QCOMPARE(manager.isRecording(), false);
        QCOMPARE(store().integer(SettingsKeys::hotkeyKeyCode), qint64(keyCode));
        QCOMPARE(store().integer(SettingsKeys::hotkeyModifiers), qint64(mask));
        QCOMPARE(store().string(SettingsKeys::hotkeyDisplay), display);
        QCOMPARE(manager.displayValue(), shown);
        QCOMPARE(manager.registrationLabel(), u"已注册 "_s + shown);
        // The fake's current registration now holds the recorded chord and no longer the seeded
        // default.
        QVERIFY(registrar.current);
        QCOMPARE(registrar.current->keyCode, keyCode);
        QCOMPARE(registrar.current->modifiers, mask);

        // The recording is over: keys reach the application again.
        press(&target, Qt::Key_J, Qt::MetaModifier, 44);
        // The widget gets the press, so recording no longer claims keys.
        QCOMPARE(target.presses, 1);
    }

    void failedRegistrationKeepsTheRecordedShortcut()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        KeyCatcher target;
        registrar.refuse = true;
        manager.beginRecording();
        // Ctrl+K, with X11 keycode 45, is recorded while the registrar refuses.
        press(&target, Qt::Key_K, Qt::ControlModifier, 45);
        // The label names the recorded chord as failed.
        QCOMPARE(manager.registrationLabel(), u"Ctrl+K 注册失败"_s);
        // 40 is K's stored key code: the recording is written to the store even though
        // registration failed.
        QCOMPARE(store().integer(SettingsKeys::hotkeyKeyCode), 40);
        QCOMPARE(manager.isRecording(), false);
    }

    void escapeCancels_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("alone") << Qt::KeyboardModifiers();
        QTest::newRow("with Control") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("with Command+Shift") << (Qt::MetaModifier | Qt::ShiftModifier);
    }
    void escapeCancels()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        KeyCatcher target;
        manager.beginRecording();
        // 9 is the X11 keycode for Escape. Escape cancels with any modifiers, so it cannot be
        // recorded.
        press(&target, Qt::Key_Escape, modifiers, 9);
        QCOMPARE(target.presses, 0);
        QCOMPARE(manager.isRecording(), false);
        QCOMPARE(manager.registrationLabel(), u"已取消录制"_s);
        // The stored default is untouched.
        QCOMPARE(store().integer(SettingsKeys::hotkeyKeyCode), 19);
        QCOMPARE(store().integer(SettingsKeys::hotkeyModifiers), 6144);
        // The constructor's attempt is the only one, so cancelling registers nothing.
        QCOMPARE(registrar.attempts.size(), 1);
    }

    void keyWithoutModifierIsRefused_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("nativeModifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("no modifier") << Qt::KeyboardModifiers() << 0u << u"a"_s;
        // Neither a caps lock bit in the native modifiers nor the keypad flag counts as a
        // modifier.
        QTest::newRow("Caps Lock alone") << Qt::KeyboardModifiers() << 0x02u << u"A"_s;
        QTest::newRow("keypad flag alone") << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0x10u << u"a"_s;
    }
    void keyWithoutModifierIsRefused()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, nativeModifiers);
        QFETCH(QString, text);
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        KeyCatcher target;
        manager.beginRecording();
        press(&target, Qt::Key_A, modifiers, 38, text, nativeModifiers);
        QCOMPARE(target.presses, 0);
        // A refused press does not end the recording; the label switches to the refusal text.
        QCOMPARE(manager.isRecording(), true);
        QCOMPARE(manager.registrationLabel(), refusal);
        // Nothing is written to the store for the refused press.
        QCOMPARE(store().integer(SettingsKeys::hotkeyKeyCode), 19);

        // The recording goes on and takes the next press.
        press(&target, Qt::Key_A, Qt::AltModifier, 38, text);
        QCOMPARE(manager.isRecording(), false);
        // The same key with Alt is accepted, so the refusal is about the modifiers only.
        QCOMPARE(manager.displayValue(), u"Alt+A"_s);
    }

    // Modifier keys are no key presses of their own; a key with no stored key code
    // cannot be stored. Neither ends the recording.
    void keysThatCannotEndARecording()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        KeyCatcher target;
        manager.beginRecording();
        // Presses of Super and Shift themselves reach the widget and leave the prompt unchanged.
        press(&target, Qt::Key_Super_L, Qt::MetaModifier, 133);
        press(&target, Qt::Key_Shift, Qt::MetaModifier | Qt::ShiftModifier, 50);
        QCOMPARE(target.presses, 2);
        QCOMPARE(manager.registrationLabel(), u"请按下新的快捷键"_s);
        // VolumeUp has no stored key code: it is swallowed, since presses stays 2, but the
        // recording continues.
        press(&target, Qt::Key_VolumeUp, Qt::MetaModifier, 123);
        QCOMPARE(target.presses, 2);
        QCOMPARE(manager.isRecording(), true);
        QCOMPARE(manager.registrationLabel(), u"请按下新的快捷键"_s);
        // Nothing was registered beyond the constructor's attempt.
        QCOMPARE(registrar.attempts.size(), 1);
    }

    void secondBeginInstallsNoSecondMonitor()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        KeyCatcher target;
        QSignalSpy recordingChanges(&manager, &HotkeyManager::isRecordingChanged);
        manager.beginRecording();
        manager.beginRecording();
        // A second beginRecording while recording emits no second change.
        QCOMPARE(recordingChanges.count(), 1);
        manager.cancelRecording();
        QCOMPARE(manager.isRecording(), false);
        // After one cancel, the press reaches the widget, so nothing is left claiming keys from
        // the second begin.
        press(&target, Qt::Key_K, Qt::MetaModifier, 45);
        QCOMPARE(target.presses, 1);
        QCOMPARE(manager.registrationLabel(), u"已取消录制"_s);
    }

    void cancelWhileIdleChangesNothing()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        QSignalSpy labels(&manager, &HotkeyManager::registrationLabelChanged);
        manager.cancelRecording();
        // Cancelling while idle emits no label change.
        QCOMPARE(labels.count(), 0);
        // The registered label stays as it was.
        QCOMPARE(manager.registrationLabel(), u"已注册 Ctrl+Alt+2"_s);
    }

    // Restoring gives Ctrl+Alt+2, also to a user who still has the earlier default.
    void restoreDefaultLeavesTheRecordingRunning_data()
    {
        QTest::addColumn<qint64>("keyCode");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<QString>("display");
        QTest::newRow("recorded Alt+K") << 40LL << 2048LL << u"Option+K"_s;
        QTest::newRow("earlier default Super+2") << 19LL << 256LL << u"Command+2"_s;
    }
    void restoreDefaultLeavesTheRecordingRunning()
    {
        QFETCH(qint64, keyCode);
        QFETCH(qint64, modifiers);
        QFETCH(QString, display);
        store().setInteger(SettingsKeys::hotkeyKeyCode, keyCode);
        store().setInteger(SettingsKeys::hotkeyModifiers, modifiers);
        store().setString(SettingsKeys::hotkeyDisplay, display);
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        KeyCatcher target;
        manager.beginRecording();
        // Restoring the default during a recording re-registers and rewrites all three keys
        // without ending the recording.
        manager.restoreDefaultHotkey();
        QCOMPARE(store().integer(SettingsKeys::hotkeyKeyCode), 19);
        QCOMPARE(store().integer(SettingsKeys::hotkeyModifiers), 6144);
        QCOMPARE(manager.displayValue(), u"Ctrl+Alt+2"_s);
        QCOMPARE(store().string(SettingsKeys::hotkeyDisplay), u"Option+Control+2"_s);
        QCOMPARE(manager.registrationLabel(), u"已注册 Ctrl+Alt+2"_s);
        QCOMPARE(registrar.current->keyCode, 19u);
        QCOMPARE(registrar.current->modifiers, 6144u);
        // The recording is still running and takes the next press as the new chord.
        QCOMPARE(manager.isRecording(), true);
        press(&target, Qt::Key_K, Qt::ControlModifier, 45);
        QCOMPARE(manager.displayValue(), u"Ctrl+K"_s);
    }

    // While recording, a press must not fire a shortcut of the window that has focus.
    void recordingClaimsShortcuts()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, store());
        KeyCatcher window;
        // A QShortcut fires only while its window is active, so the window is shown and the test
        // waits until it is.
        QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &window);
        QSignalSpy activated(&shortcut, &QShortcut::activated);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        // Without a recording, the shortcut fires.
        QCOMPARE(activated.count(), 1);
        manager.beginRecording();
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        // While recording, the same keys no longer reach the shortcut.
        QCOMPARE(activated.count(), 1);
        manager.cancelRecording();
    }
};

// QTEST_MAIN creates a QApplication, which the widgets and shortcuts here need.
QTEST_MAIN(TestHotkeyManager)
#include "tst_hotkey_manager.moc"
