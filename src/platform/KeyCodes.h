#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// The stored shortcut is kept as virtual key codes of the US ANSI layout and fixed modifier
// bits. These translate them to and from the X server by physical key position, so a
// stored shortcut means the same keys whatever the keyboard layout.
namespace KeyCodes {

// The stored mask bits.
inline constexpr quint32 carbonCommand = 0x100;
inline constexpr quint32 carbonShift = 0x200;
inline constexpr quint32 carbonOption = 0x800;
inline constexpr quint32 carbonControl = 0x1000;
inline constexpr quint32 carbonModifierBits = carbonCommand | carbonShift | carbonOption | carbonControl;

// X11 core modifier bits (the KeyButMask of key events and grabs).
inline constexpr quint16 x11Shift = 0x01;
inline constexpr quint16 x11Lock = 0x02; // Caps Lock
inline constexpr quint16 x11Control = 0x04;
inline constexpr quint16 x11Mod1 = 0x08; // Alt
inline constexpr quint16 x11Mod2 = 0x10; // Num Lock
inline constexpr quint16 x11Mod4 = 0x40; // Super

// Virtual key codes the recorder names or treats specially.
inline constexpr quint32 macReturn = 36;
inline constexpr quint32 macTab = 48;
inline constexpr quint32 macSpace = 49;
inline constexpr quint32 macDelete = 51;
inline constexpr quint32 macEscape = 53;

// One physical key.
struct Key {
    quint32 macKeyCode;
    // Linux input event code (KEY_*); the evdev X keycode is this plus 8.
    quint16 linuxKeyCode;
    // What the key types on the US layout without modifiers; null for keys that type none.
    char16_t character;
};

// Every key a shortcut can use: letters, digits, punctuation, F1–F20, arrows and the
// navigation block, Space, Return, Tab, Delete, Escape and the keypad.
const QList<Key> &table();

std::optional<quint8> x11KeyCode(quint32 macKeyCode);
std::optional<quint32> macKeyCode(quint32 x11KeyCode);
// Upper case is applied by the caller; empty when the key types nothing.
QString usCharacter(quint32 macKeyCode);

// Command ↔ Super (Mod4), Option ↔ Alt (Mod1), Control ↔ Ctrl, Shift ↔ Shift.
// nullopt when the mask holds a bit with no X11 meaning.
std::optional<quint16> x11Modifiers(quint32 carbonMask);

} // namespace KeyCodes
