/*
 * Follows whether a compositing manager owns this screen's _NET_WM_CM_S<n> selection on Qt's own X
 * connection, grabs whole screens, and marks windows for every desktop. The constructor finds the
 * root window, interns every atom it needs, makes sure the root reports structure events, installs
 * itself as a native event filter and reads the owner once. readOwner records the owner and emits
 * compositorRunningChanged only when the answer flips. The filter calls it again on a MANAGER
 * announcement for the selection or when the watched owner window is destroyed. Screen pictures
 * pass straight to ScreenPictureCache.
 */
#include "platform/DisplayServer.h"

#include "platform/ScreenGeometry.h"
#include "platform/X11Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVarLengthArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The X screen the application shows on, as DISPLAY names it (":0.1" is screen 1).
int screenNumber()
{
    // The last dot counts: ":0.1" gives 1. An unset DISPLAY, or one with no dot such as ":0",
    // gives screen 0.
    if (const char *display = std::getenv("DISPLAY")) {
        if (const char *dot = std::strrchr(display, '.'))
            return std::atoi(dot + 1);
    }
    return 0;
}

} // namespace

X11DisplayServer::X11DisplayServer(QObject *parent)
    : DisplayServer(parent)
{
    xcb_connection_t *c = X11Window::connection();
    if (!c)
        return;
    m_connection = c;
    const int screen = screenNumber();
    int index = 0;
    // Screen 0's root is taken first and replaced by the named screen's when that exists, so a
    // number past the last screen falls back to screen 0.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem;
         xcb_screen_next(&roots), ++index) {
        if (index == 0 || index == screen)
            m_root = roots.data->root;
    }

    const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    const std::pair<quint32 *, const char *> names[] = {
        {&m_atoms.compositorSelection, selection.c_str()},
        {&m_atoms.manager, "MANAGER"},
        {&m_atoms.desktop, "_NET_WM_DESKTOP"},
        {&m_atoms.state, "_NET_WM_STATE"},
        {&m_atoms.sticky, "_NET_WM_STATE_STICKY"},
    };
    // All asked at once: one round trip.
    QVarLengthArray<xcb_intern_atom_cookie_t, 8> cookies;
    // Cookies stay in the order of names, so cookies[i] fills names[i]. An atom whose reply fails
    // stays 0.
    for (const auto &[atom, name] : names)
        cookies.append(xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name));
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookies[i], nullptr)) {
            *names[i].first = reply->atom;
            std::free(reply);
        }
    }

    // A new compositing manager's MANAGER message goes to the root window's structure
    // listeners. Qt listens there already for the tray's; the mask is only ever widened.
    if (auto *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr)) {
        const uint32_t mask = attributes->your_event_mask;
        std::free(attributes);
        // The change request is sent only when the bit is missing, so Qt's own listeners on the
        // root keep their mask.
        if (!(mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
            const uint32_t widened = mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &widened);
        }
    }
    qGuiApp->installNativeEventFilter(this);
    readOwner();
}

X11DisplayServer::~X11DisplayServer()
{
    // qGuiApp may already be gone when this object is destroyed after the application.
    if (m_connection && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool X11DisplayServer::compositorRunning()
{
    if (!m_connection)
        return false;
    // Asked afresh: a manager that took the selection without announcing it shows here.
    readOwner();
    return m_running;
}

void X11DisplayServer::readOwner()
{
    if (!m_atoms.compositorSelection)
        return;
    xcb_connection_t *c = m_connection;
    xcb_window_t owner = XCB_WINDOW_NONE;
    // An owner gone before it is watched has passed the selection on; ask again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Up to three tries. Watching fails when the owner window is already gone, and the
        // selection is then asked for again. After three failures the owner counts as none, and no
        // compositor is reported.
        owner = XCB_WINDOW_NONE;
        if (auto *reply = xcb_get_selection_owner_reply(
                c, xcb_get_selection_owner(c, m_atoms.compositorSelection), nullptr)) {
            owner = reply->owner;
            std::free(reply);
        }
        // No owner, or the one already watched, needs no new watch.
        if (owner == XCB_WINDOW_NONE || owner == m_owner)
            break;
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_generic_error_t *error =
            xcb_request_check(c, xcb_change_window_attributes_checked(c, owner, XCB_CW_EVENT_MASK, &events));
        if (!error)
            break;
        std::free(error);
        // The error reply is the caller's to free.
        owner = XCB_WINDOW_NONE;
    }
    m_owner = owner;
    const bool running = owner != XCB_WINDOW_NONE;
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT compositorRunningChanged(running);
}

bool X11DisplayServer::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // Masking clears the sent-event bit, so the MANAGER message, which arrives through SendEvent,
    // still matches XCB_CLIENT_MESSAGE.
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        auto *announced = reinterpret_cast<xcb_client_message_event_t *>(event);
        // By the manager selection convention, data32[1] carries the selection atom the new owner
        // took.
        if (announced->type == m_atoms.manager && announced->format == 32
            && announced->data.data32[1] == m_atoms.compositorSelection)
            readOwner();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto *destroyed = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
        if (m_owner != XCB_WINDOW_NONE && destroyed->window == m_owner) {
            // Cleared first, so readOwner does not stop early on the destroyed window's id and
            // always watches whoever owns the selection now.
            m_owner = XCB_WINDOW_NONE;
            readOwner();
        }
        break;
    }
    default:
        break;
    }
    // Qt sees every event too.
    return false;
}

QPixmap X11DisplayServer::grabScreen(const QRectF &frame)
{
    if (!m_connection)
        return {};
    for (QScreen *screen : QGuiApplication::screens()) {
        // Both rectangles are rounded out to whole pixels before comparing, so a fractional frame
        // from screen scaling still matches. grabWindow(0) takes the whole screen.
        if (QtScreenProvider::toGlobal(QRectF(screen->geometry())).toAlignedRect() == frame.toAlignedRect())
            return screen->grabWindow(0);
    }
    return {};
}

void X11DisplayServer::rememberScreenPicture(const QRectF &frame, const QPixmap &picture)
{
    m_pictures.remember(frame, picture);
}

void X11DisplayServer::compareScreenPictureWithCapture(const QRect &captureRect, const QImage &captured,
                                                       const QRectF &primaryFrame)
{
    m_pictures.compareWithCapture(captureRect, captured, primaryFrame);
}

QPixmap X11DisplayServer::takeScreenPicture(const QRectF &frame)
{
    return m_pictures.take(frame);
}

void X11DisplayServer::setOnAllDesktops(WId window)
{
    if (!m_connection || !window)
        return;
    const auto w = static_cast<xcb_window_t>(window);
    // Under EWMH, 0xFFFFFFFF in _NET_WM_DESKTOP means every desktop. The sticky state is appended,
    // so the states already set on the window stay.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, m_atoms.desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, w, m_atoms.state, XCB_ATOM_ATOM, 32, 1,
                        &m_atoms.sticky);
    // No reply is awaited, so the flush is what sends the requests before the window is mapped.
    xcb_flush(m_connection);
}
