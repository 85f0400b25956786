/*
 * Keeps one table of physical keys, each tying a stored virtual key code to a Linux input code and
 * to the character it types on the US layout. Two hash indexes over that table, built on first
 * use, answer lookups in both directions. An X keycode is the Linux code plus the evdev offset, so
 * stored code 0 (KEY_A, 30) becomes X keycode 38, and 38 maps back to 0. Modifier masks convert in
 * one direction only, from the stored bits to X11 core bits, and any bit outside the four known
 * ones is refused.
 */
#include "platform/KeyCodes.h"

#include <QHash>

namespace KeyCodes {

namespace {

// Linux input event codes (linux/input-event-codes.h) of the keys in the table.
enum LinuxKey : quint16 {
    // Only the codes the table uses are listed. Explicit values restart the count where the Linux
    // numbering skips codes, and the rest count up by one, so KEY_2 is 3 and KEY_F20 is 190.
    KEY_ESC = 1,
    KEY_1 = 2,
    KEY_2,
    KEY_3,
    KEY_4,
    KEY_5,
    KEY_6,
    KEY_7,
    KEY_8,
    KEY_9,
    KEY_0,
    KEY_MINUS = 12,
    KEY_EQUAL,
    KEY_BACKSPACE,
    KEY_TAB,
    KEY_Q = 16,
    KEY_W,
    KEY_E,
    KEY_R,
    KEY_T,
    KEY_Y,
    KEY_U,
    KEY_I,
    KEY_O,
    KEY_P,
    KEY_LEFTBRACE = 26,
    KEY_RIGHTBRACE,
    KEY_ENTER,
    KEY_A = 30,
    KEY_S,
    KEY_D,
    KEY_F,
    KEY_G,
    KEY_H,
    KEY_J,
    KEY_K,
    KEY_L,
    KEY_SEMICOLON = 39,
    KEY_APOSTROPHE,
    KEY_GRAVE,
    KEY_BACKSLASH = 43,
    KEY_Z,
    KEY_X,
    KEY_C,
    KEY_V,
    KEY_B,
    KEY_N,
    KEY_M,
    KEY_COMMA = 51,
    KEY_DOT,
    KEY_SLASH,
    KEY_KPASTERISK = 55,
    KEY_SPACE = 57,
    KEY_F1 = 59,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_KP7 = 71,
    KEY_KP8,
    KEY_KP9,
    KEY_KPMINUS,
    KEY_KP4,
    KEY_KP5,
    KEY_KP6,
    KEY_KPPLUS,
    KEY_KP1 = 79,
    KEY_KP2,
    KEY_KP3,
    KEY_KP0,
    KEY_KPDOT,
    KEY_102ND = 86,
    KEY_F11,
    KEY_F12,
    KEY_KPENTER = 96,
    KEY_KPSLASH = 98,
    KEY_HOME = 102,
    KEY_UP,
    KEY_PAGEUP,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_END,
    KEY_DOWN,
    KEY_PAGEDOWN,
    KEY_INSERT = 110,
    KEY_DELETE,
    KEY_KPEQUAL = 117,
    KEY_F13 = 183,
    KEY_F14,
    KEY_F15,
    KEY_F16,
    KEY_F17,
    KEY_F18,
    KEY_F19,
    KEY_F20,
};

// X servers with the evdev driver (Xorg, Xvfb, Xephyr) number keys this way.
constexpr quint32 evdevOffset = 8;

// Grouped by kind rather than sorted by code. The indexes make the order irrelevant for lookups,
// but table() hands the entries out in this order. An entry whose character is 0 makes usCharacter
// return an empty string.
const QList<Key> keys = {
    // Letters.
    {0, KEY_A, u'a'},
    {1, KEY_S, u's'},
    {2, KEY_D, u'd'},
    {3, KEY_F, u'f'},
    {4, KEY_H, u'h'},
    {5, KEY_G, u'g'},
    {6, KEY_Z, u'z'},
    {7, KEY_X, u'x'},
    {8, KEY_C, u'c'},
    {9, KEY_V, u'v'},
    {11, KEY_B, u'b'},
    {12, KEY_Q, u'q'},
    {13, KEY_W, u'w'},
    {14, KEY_E, u'e'},
    {15, KEY_R, u'r'},
    {16, KEY_Y, u'y'},
    {17, KEY_T, u't'},
    {31, KEY_O, u'o'},
    {32, KEY_U, u'u'},
    {34, KEY_I, u'i'},
    {35, KEY_P, u'p'},
    {37, KEY_L, u'l'},
    {38, KEY_J, u'j'},
    {40, KEY_K, u'k'},
    {45, KEY_N, u'n'},
    {46, KEY_M, u'm'},
    // Digits of the top row.
    {18, KEY_1, u'1'},
    {19, KEY_2, u'2'},
    {20, KEY_3, u'3'},
    {21, KEY_4, u'4'},
    {23, KEY_5, u'5'},
    {22, KEY_6, u'6'},
    {26, KEY_7, u'7'},
    {28, KEY_8, u'8'},
    {25, KEY_9, u'9'},
    {29, KEY_0, u'0'},
    // Punctuation.
    {24, KEY_EQUAL, u'='},
    {27, KEY_MINUS, u'-'},
    {30, KEY_RIGHTBRACE, u']'},
    {33, KEY_LEFTBRACE, u'['},
    {39, KEY_APOSTROPHE, u'\''},
    {41, KEY_SEMICOLON, u';'},
    {42, KEY_BACKSLASH, u'\\'},
    {43, KEY_COMMA, u','},
    {44, KEY_SLASH, u'/'},
    {47, KEY_DOT, u'.'},
    {50, KEY_GRAVE, u'`'},
    // The extra key of ISO keyboards beside the left Shift; what it types depends on the
    // keyboard, so the recorder takes it from the key event.
    {10, KEY_102ND, 0},
    // Whitespace and editing keys.
    {36, KEY_ENTER, 0},
    {48, KEY_TAB, 0},
    {49, KEY_SPACE, u' '},
    {51, KEY_BACKSPACE, 0},
    {53, KEY_ESC, 0},
    // Function keys.
    {122, KEY_F1, 0},
    {120, KEY_F2, 0},
    {99, KEY_F3, 0},
    {118, KEY_F4, 0},
    {96, KEY_F5, 0},
    {97, KEY_F6, 0},
    {98, KEY_F7, 0},
    {100, KEY_F8, 0},
    {101, KEY_F9, 0},
    {109, KEY_F10, 0},
    {103, KEY_F11, 0},
    {111, KEY_F12, 0},
    {105, KEY_F13, 0},
    {107, KEY_F14, 0},
    {113, KEY_F15, 0},
    {106, KEY_F16, 0},
    {64, KEY_F17, 0},
    {79, KEY_F18, 0},
    {80, KEY_F19, 0},
    {90, KEY_F20, 0},
    // Navigation block; Help sits where PC keyboards have Insert.
    {114, KEY_INSERT, 0},
    {115, KEY_HOME, 0},
    {116, KEY_PAGEUP, 0},
    {117, KEY_DELETE, 0},
    {119, KEY_END, 0},
    {121, KEY_PAGEDOWN, 0},
    {123, KEY_LEFT, 0},
    {124, KEY_RIGHT, 0},
    {125, KEY_DOWN, 0},
    {126, KEY_UP, 0},
    // Keypad.
    {65, KEY_KPDOT, u'.'},
    {67, KEY_KPASTERISK, u'*'},
    {69, KEY_KPPLUS, u'+'},
    {75, KEY_KPSLASH, u'/'},
    {76, KEY_KPENTER, 0},
    {78, KEY_KPMINUS, u'-'},
    {81, KEY_KPEQUAL, u'='},
    {82, KEY_KP0, u'0'},
    {83, KEY_KP1, u'1'},
    {84, KEY_KP2, u'2'},
    {85, KEY_KP3, u'3'},
    {86, KEY_KP4, u'4'},
    {87, KEY_KP5, u'5'},
    {88, KEY_KP6, u'6'},
    {89, KEY_KP7, u'7'},
    {91, KEY_KP8, u'8'},
    {92, KEY_KP9, u'9'},
};

// Both maps point at the same entries: byMac is keyed by the stored code, byX11 by the X keycode
// (the Linux code plus 8).
struct Index {
    QHash<quint32, const Key *> byMac;
    QHash<quint32, const Key *> byX11;
};

// Built once, on the first call, through a function-local static, whose initialisation C++ makes
// thread-safe. The stored pointers point into `keys`, a const namespace-scope list, so they stay
// valid for the program's life.
const Index &index()
{
    static const Index built = [] {
        Index i;
        for (const Key &key : keys) {
            // QHash::insert replaces the value on a repeated key, so if a code appeared twice,
            // only the later entry would be reachable.
            i.byMac.insert(key.macKeyCode, &key);
            i.byX11.insert(key.linuxKeyCode + evdevOffset, &key);
        }
        return i;
    }();
    return built;
}

} // namespace

const QList<Key> &table()
{
    return keys;
}

// value() gives nullptr for an unknown code, which becomes nullopt. The cast to quint8 holds for
// every entry: the largest Linux code here, KEY_F20 = 190, gives 198.
std::optional<quint8> x11KeyCode(quint32 macKeyCode)
{
    const Key *key = index().byMac.value(macKeyCode);
    if (!key)
        return std::nullopt;
    return static_cast<quint8>(key->linuxKeyCode + evdevOffset);
}

// Expects the keycode as the server sends it, with the evdev offset included; a keycode of a key
// not in the table gives nullopt.
std::optional<quint32> macKeyCode(quint32 x11KeyCode)
{
    const Key *key = index().byX11.value(x11KeyCode);
    if (!key)
        return std::nullopt;
    return key->macKeyCode;
}

// An unknown code and a key with character 0 both give an empty string. For example, code 36
// (KEY_ENTER) yields empty and code 49 yields a space.
QString usCharacter(quint32 macKeyCode)
{
    const Key *key = index().byMac.value(macKeyCode);
    if (!key || !key->character)
        return {};
    return QString(QChar(key->character));
}

// Checks before mapping: a bit outside carbonModifierBits makes the whole mask invalid instead of
// being dropped. Example: 0x100 | 0x1000 (Command and Control) gives 0x40 | 0x04 = 0x44, and 0
// gives 0, a shortcut with no modifiers. Lock bits are never produced.
std::optional<quint16> x11Modifiers(quint32 carbonMask)
{
    if (carbonMask & ~carbonModifierBits)
        return std::nullopt;
    quint16 mask = 0;
    if (carbonMask & carbonCommand)
        mask |= x11Mod4;
    if (carbonMask & carbonOption)
        mask |= x11Mod1;
    if (carbonMask & carbonControl)
        mask |= x11Control;
    if (carbonMask & carbonShift)
        mask |= x11Shift;
    return mask;
}

} // namespace KeyCodes
