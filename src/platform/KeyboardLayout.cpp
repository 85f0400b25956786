/*
 * Asks the X server, through xkbcommon, what text one key types. It builds the keymap and the live
 * state of the core keyboard, then a second, clean state that keeps only the live layout group and
 * Num Lock, and reads the key's UTF-8 text from that clean state. unique_ptr deleters release
 * every handle on each return path. Any missing piece, such as no X connection, no XKB extension
 * or no keyboard device, gives nullopt.
 */
#include "platform/KeyboardLayout.h"

#include <QGuiApplication>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace KeyboardLayout {

namespace {

// Turns an xkbcommon unref function into a unique_ptr deleter, so each handle is freed when it
// leaves scope.
template<typename T, void (*Free)(T *)> struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using Context = std::unique_ptr<xkb_context, Deleter<xkb_context, xkb_context_unref>>;
using Keymap = std::unique_ptr<xkb_keymap, Deleter<xkb_keymap, xkb_keymap_unref>>;
using State = std::unique_ptr<xkb_state, Deleter<xkb_state, xkb_state_unref>>;

// nullptr when there is no application object or when it does not run on X11.
xcb_connection_t *connection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

std::optional<QString> keyText(quint32 x11KeyCode)
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                     nullptr))
        return std::nullopt;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0)
        return std::nullopt;
    // Asked afresh each time: the user may switch layouts while the application runs, and
    // names are wanted only when a shortcut is recorded or shown.
    const Context context(xkb_context_new(
        xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (!context)
        return std::nullopt;
    const Keymap keymap(
        xkb_x11_keymap_new_from_device(context.get(), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return std::nullopt;
    const State live(xkb_x11_state_new_from_device(keymap.get(), c, device));
    const State plain(xkb_state_new(keymap.get()));
    if (!live || !plain)
        return std::nullopt;
    // Only the layout group is taken from the live state, so modifiers the user is holding at that
    // moment do not change the answer.
    const xkb_layout_index_t group = xkb_state_serialize_layout(live.get(), XKB_STATE_LAYOUT_EFFECTIVE);
    const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_NUM);
    // Num Lock is set as locked so keypad keys give digits. A keymap without a Num Lock modifier
    // leaves the mask at 0.
    const xkb_mod_mask_t locked = numLock == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << numLock;
    xkb_state_update_mask(plain.get(), 0, 0, locked, 0, 0, group);
    char text[16] = {};
    const int length = xkb_state_key_get_utf8(plain.get(), x11KeyCode, text, sizeof text);
    // A result that fills the 16-byte buffer may have been cut off, so it is treated as no text,
    // the same as length 0.
    if (length <= 0 || length >= int(sizeof text))
        return QString();
    return QString::fromUtf8(text, length);
}

} // namespace KeyboardLayout
