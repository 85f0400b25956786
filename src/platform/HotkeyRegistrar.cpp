#include "platform/HotkeyRegistrar.h"

#include "platform/KeyCodes.h"
#include "platform/X11Window.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

using X11Window::connection;

namespace {

// The lock modifiers a user leaves on without meaning them as part of the shortcut.
constexpr quint16 lockVariants[] = {0, KeyCodes::x11Lock, KeyCodes::x11Mod2,
                                    KeyCodes::x11Lock | KeyCodes::x11Mod2};

// The modifiers that tell one shortcut from another in a key event's state; the lock
// modifiers, mouse buttons and keyboard group are left out.
constexpr quint16 significantModifiers = KeyCodes::x11Shift | KeyCodes::x11Control | KeyCodes::x11Mod1
    | KeyCodes::x11Mod4 | XCB_MOD_MASK_3 | XCB_MOD_MASK_5;

} // namespace

X11HotkeyRegistrar::X11HotkeyRegistrar(QObject *parent)
    : HotkeyRegistrar(parent)
{
}

X11HotkeyRegistrar::~X11HotkeyRegistrar()
{
    unregisterHotkey();
    if (m_filterInstalled && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool X11HotkeyRegistrar::registerHotkey(quint32 macKeyCode, quint32 carbonModifiers)
{
    unregisterHotkey();
    const std::optional<quint8> keyCode = KeyCodes::x11KeyCode(macKeyCode);
    const std::optional<quint16> modifiers = KeyCodes::x11Modifiers(carbonModifiers);
    xcb_connection_t *c = connection();
    if (!keyCode || !modifiers || !c)
        return false;
    // Installed with the first grab rather than at construction, which may come before
    // the application object exists.
    if (!m_filterInstalled) {
        qGuiApp->installNativeEventFilter(this);
        m_filterInstalled = true;
    }

    struct Pending {
        Grab grab;
        xcb_void_cookie_t cookie;
    };
    QList<Pending> pending;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem; xcb_screen_next(&roots)) {
        for (const quint16 variant : lockVariants) {
            const Grab grab{roots.data->root, static_cast<quint16>(*modifiers | variant)};
            pending.append({grab,
                            xcb_grab_key_checked(c, 0, grab.root, grab.modifiers, *keyCode,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    // Every grab is checked: another client holding any one of them (BadAccess) means the
    // shortcut would work only with some lock states, which is no registration at all.
    QList<Grab> held;
    bool refused = false;
    for (const Pending &p : pending) {
        if (xcb_generic_error_t *error = xcb_request_check(c, p.cookie)) {
            std::free(error);
            refused = true;
        } else {
            held.append(p.grab);
        }
    }
    m_keyCode = *keyCode;
    if (refused) {
        ungrab(held);
        return false;
    }
    m_grabs = held;
    m_modifiers = *modifiers;
    m_keyDown = false;
    m_lastReleaseTime = 0;
    return true;
}

void X11HotkeyRegistrar::unregisterHotkey()
{
    if (m_grabs.isEmpty())
        return;
    ungrab(m_grabs);
    m_grabs.clear();
    m_keyDown = false;
}

void X11HotkeyRegistrar::ungrab(const QList<Grab> &grabs)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    for (const Grab &grab : grabs)
        xcb_ungrab_key(c, m_keyCode, grab.root, grab.modifiers);
    xcb_flush(c);
}

bool X11HotkeyRegistrar::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_grabs.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release share one layout.
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->detail != m_keyCode)
        return false;
    const bool onOurRoot = std::any_of(m_grabs.cbegin(), m_grabs.cend(),
                                       [key](const Grab &grab) { return grab.root == key->event; });
    if (!onOurRoot)
        return false;

    if (type == XCB_KEY_RELEASE) {
        // The release may come after the modifiers are gone; it still ends the press.
        m_keyDown = false;
        m_lastReleaseTime = key->time;
        return true;
    }
    if ((key->state & significantModifiers) != m_modifiers)
        return false;
    // A held key repeats: either as presses alone (detectable auto-repeat) or as a
    // release and a press with one time stamp.
    const bool repeat = m_keyDown || (m_lastReleaseTime && key->time == m_lastReleaseTime);
    m_keyDown = true;
    if (!repeat)
        Q_EMIT pressed();
    return true;
}
