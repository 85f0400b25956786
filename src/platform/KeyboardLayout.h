#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What the keyboard layout the X server now uses types with one key, so a shortcut is named
// by the symbol printed on the user's key (A on the AZERTY key that sits where US has Q).
namespace KeyboardLayout {

// The text the key with this X11 keycode types in the active layout group without modifiers
// (the keypad as with Num Lock on); empty when it types none. nullopt when no X keyboard
// is there to ask (another Qt platform, no X connection).
std::optional<QString> keyText(quint32 x11KeyCode);

} // namespace KeyboardLayout
