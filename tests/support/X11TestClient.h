#pragma once

// Helpers for tests that run under their own Xvfb: a second X client competing for key
// grabs, real key presses through xdotool, and the server's lock state.

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>

// Another X client with a connection of its own.
class OtherX11Client
{
public:
    OtherX11Client()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
    {
    }
    ~OtherX11Client() { xcb_disconnect(m_connection); }
    OtherX11Client(const OtherX11Client &) = delete;
    OtherX11Client &operator=(const OtherX11Client &) = delete;

    // false when someone else holds the combination (BadAccess).
    bool grab(quint8 keycode, quint16 modifiers)
    {
        xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return !error;
    }
    void ungrab(quint8 keycode, quint16 modifiers)
    {
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        // A round trip: the server has handled the ungrab before anyone else asks.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

// The keys a fresh user presses for the default shortcut, as xdotool names them, and the
// modifiers another client grabs them with.
inline const QString defaultShortcutKeys = QStringLiteral("ctrl+alt+2");
inline constexpr quint16 defaultShortcutModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// Runs xdotool against the test's display; true when it succeeded.
inline bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Caps Lock (Lock) and Num Lock (Mod2) as the server's keyboard state has them.
inline quint16 lockModifiers()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const quint16 locks = reply ? reply->mask & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2) : 0;
    std::free(reply);
    xcb_disconnect(c);
    return locks;
}

// Turns Caps Lock and Num Lock off, so a failed test leaves no lock on for the next.
inline bool releaseLocks()
{
    const quint16 locks = lockModifiers();
    if ((locks & XCB_MOD_MASK_LOCK) && !xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}))
        return false;
    if ((locks & XCB_MOD_MASK_2) && !xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}))
        return false;
    return lockModifiers() == 0;
}
