/*
 * Compares KeyCodes::table with the keyboard mapping of the X server Qt is connected to. One
 * request fetches every keycode's keysyms. Each table entry's mac code is then turned into an X
 * keycode whose keysyms must include the one expected. The expected keysym is the entry's
 * character, the KP_ keysym for keypad keys, or a listed keysym for keys that type nothing.
 */
#include "platform/KeyCodes.h"

#include <QGuiApplication>
#include <QHash>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

// The table against a real X server's US keymap: every key must sit where its keysym is.
class TestX11KeyCodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableMatchesServerKeymap()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11);
        xcb_connection_t *c = x11->connection();
        const xcb_setup_t *setup = xcb_get_setup(c);
        // Keycodes run from min_keycode to max_keycode inclusive, so 8 to 255 gives 248.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
        QVERIFY(reply);
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        auto keysymsOf = [&](quint8 keycode) {
            QList<quint32> list;
            for (int i = 0; i < perCode; ++i)
                list.append(syms[(keycode - setup->min_keycode) * perCode + i]);
            return list;
        };

        // Keys that type no character, by their X keysyms.
        const QHash<quint32, quint32> named = {
            {36, 0xff0d},  {48, 0xff09},  {51, 0xff08},  {53, 0xff1b},  {76, 0xff8d},  {122, 0xffbe},
            {120, 0xffbf}, {99, 0xffc0},  {118, 0xffc1}, {96, 0xffc2},  {97, 0xffc3},  {98, 0xffc4},
            {100, 0xffc5}, {101, 0xffc6}, {109, 0xffc7}, {103, 0xffc8}, {111, 0xffc9}, {114, 0xff63},
            {115, 0xff50}, {116, 0xff55}, {117, 0xffff}, {119, 0xff57}, {121, 0xff56}, {123, 0xff51},
            {124, 0xff53}, {125, 0xff54}, {126, 0xff52}, {10, 0x3c},
        };
        // Keypad keys type their character only with Num Lock; the keysym is KP_*.
        const QHash<QChar, quint32> keypad = {
            {u'.', 0xffae}, {u'*', 0xffaa}, {u'+', 0xffab}, {u'/', 0xffaf}, {u'-', 0xffad}, {u'=', 0xffbd},
        };
        const QList<quint32> keypadCodes = {65, 67, 69, 75, 78, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92};

        for (const KeyCodes::Key &key : KeyCodes::table()) {
            const quint8 keycode = *KeyCodes::x11KeyCode(key.macKeyCode);
            const QList<quint32> found = keysymsOf(keycode);
            const QString what = QStringLiteral("mac %1 at X %2: %3")
                                     .arg(key.macKeyCode)
                                     .arg(keycode)
                                     .arg(QString::number(found.value(0), 16));
            if (key.linuxKeyCode >= 183)
                continue; // F13–F20: evdev keymaps give these positions launcher keysyms
            quint32 expected = 0;
            if (keypadCodes.contains(key.macKeyCode)) {
                const QChar ch(key.character);
                // Digits map to consecutive keysyms from 0xffb0, so '7' expects 0xffb7.
                expected = ch.isDigit() ? 0xffb0 + ch.digitValue() : keypad.value(ch);
            } else if (key.character) {
                expected = key.character;
            } else {
                expected = named.value(key.macKeyCode);
            }
            // An expected keysym of 0 would match the NoSymbol padding in the found list, so an
            // entry with nothing to expect fails here.
            QVERIFY2(expected, qPrintable(what));
            // Any of the keycode's keysyms may match, whatever its group or level.
            QVERIFY2(found.contains(expected), qPrintable(what));
        }
        std::free(reply);
    }
};

QTEST_MAIN(TestX11KeyCodes)
#include "tst_x11_keycodes.moc"
