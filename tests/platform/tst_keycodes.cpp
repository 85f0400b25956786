/*
 * Checks KeyCodes in four ways: mapping macOS virtual key codes to X11 key codes and back, the
 * US-layout character a key types, and turning a Carbon modifier mask into an X11 one. The rows of
 * knownKeys_data and modifiers_data reach their tests through QFETCH. tableIsOneToOne walks the
 * whole key table, and keysOutsideTheTable lists codes that must map to nothing.
 */
#include "platform/KeyCodes.h"

#include <QSet>
#include <QTest>

class TestKeyCodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void knownKeys_data()
    {
        QTest::addColumn<quint32>("mac");
        QTest::addColumn<int>("x11");
        // A null QString marks a key that types no character, such as Return or F1.
        QTest::addColumn<QString>("character");
        QTest::newRow("2") << 19u << 11 << QStringLiteral("2");
        // Mac code 0 is a real key here, while X11 code 0 maps to nothing.
        QTest::newRow("A") << 0u << 38 << QStringLiteral("a");
        QTest::newRow("K") << 40u << 45 << QStringLiteral("k");
        QTest::newRow("backslash") << 42u << 51 << QStringLiteral("\\");
        QTest::newRow("Space") << 49u << 65 << QStringLiteral(" ");
        QTest::newRow("Return") << 36u << 36 << QString();
        QTest::newRow("Delete is Backspace") << 51u << 22 << QString();
        QTest::newRow("Escape") << 53u << 9 << QString();
        QTest::newRow("F1") << 122u << 67 << QString();
        QTest::newRow("F12") << 111u << 96 << QString();
        QTest::newRow("Up") << 126u << 111 << QString();
        QTest::newRow("keypad Enter") << 76u << 104 << QString();
        QTest::newRow("keypad 9") << 92u << 81 << QStringLiteral("9");
    }
    void knownKeys()
    {
        QFETCH(quint32, mac);
        QFETCH(int, x11);
        QFETCH(QString, character);
        // Each row is checked in both directions, so every listed pair must map each way onto the
        // other.
        QCOMPARE(KeyCodes::x11KeyCode(mac), std::optional<quint8>(x11));
        QCOMPARE(KeyCodes::macKeyCode(x11), std::optional<quint32>(mac));
        QCOMPARE(KeyCodes::usCharacter(mac), character);
    }

    // A key listed twice on either side would send a recorded shortcut to another key.
    void tableIsOneToOne()
    {
        QSet<quint32> mac;
        QSet<quint16> linux;
        for (const KeyCodes::Key &key : KeyCodes::table()) {
            // The failure message prints the code that appeared twice.
            QVERIFY2(!mac.contains(key.macKeyCode), qPrintable(QString::number(key.macKeyCode)));
            QVERIFY2(!linux.contains(key.linuxKeyCode), qPrintable(QString::number(key.linuxKeyCode)));
            mac.insert(key.macKeyCode);
            linux.insert(key.linuxKeyCode);
            // Going to X11 and back must land on the same Mac code; the dereference expects every
            // table entry to have an X11 code.
            QCOMPARE(KeyCodes::macKeyCode(*KeyCodes::x11KeyCode(key.macKeyCode)), key.macKeyCode);
        }
    }

    void keysOutsideTheTable()
    {
        QCOMPARE(KeyCodes::x11KeyCode(52), std::nullopt); // unassigned
        QCOMPARE(KeyCodes::x11KeyCode(55), std::nullopt); // Command itself
        // The largest quint32 is refused on both sides.
        QCOMPARE(KeyCodes::x11KeyCode(4294967295u), std::nullopt);
        QCOMPARE(KeyCodes::macKeyCode(0), std::nullopt);
        QCOMPARE(KeyCodes::macKeyCode(133), std::nullopt); // Super_L
        QCOMPARE(KeyCodes::macKeyCode(4294967295u), std::nullopt);
        QCOMPARE(KeyCodes::usCharacter(52), QString());
    }

    void modifiers_data()
    {
        QTest::addColumn<quint32>("carbon");
        QTest::addColumn<int>("x11"); // -1: refused
        QTest::newRow("none") << 0u << 0;
        QTest::newRow("command") << 256u << 0x40;
        // 768 is 256 plus 512, the shift bit, so X11 gets 0x40 plus 0x01.
        QTest::newRow("command+shift") << 768u << 0x41;
        QTest::newRow("option") << 2048u << 0x08;
        QTest::newRow("control") << 4096u << 0x04;
        // 6912 is 256 + 512 + 2048 + 4096, so the X11 mask is 0x40 | 0x01 | 0x08 | 0x04 = 0x4d.
        QTest::newRow("all four") << 6912u << 0x4d;
        // Any bit outside the four handled ones refuses the whole mask, even beside command: 257
        // is 256 plus bit 0.
        QTest::newRow("caps lock bit") << 1024u << -1;
        QTest::newRow("command+low bit") << 257u << -1;
        QTest::newRow("right shift bit") << (256u | 8192u) << -1;
        QTest::newRow("top bit") << 0x80000000u << -1;
    }
    void modifiers()
    {
        QFETCH(quint32, carbon);
        QFETCH(int, x11);
        const std::optional<quint16> mask = KeyCodes::x11Modifiers(carbon);
        // A negative expected value means the mask must be refused.
        if (x11 < 0)
            QCOMPARE(mask, std::nullopt);
        else
            QCOMPARE(mask, std::optional<quint16>(x11));
    }
};

QTEST_GUILESS_MAIN(TestKeyCodes)
#include "tst_keycodes.moc"
