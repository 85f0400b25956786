/*
 * Asks Qt's X11 native interface for the application's XCB connection, giving null when there is
 * none.
 */
#include "platform/X11Window.h"

#include <QGuiApplication>

namespace X11Window {

xcb_connection_t *connection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Qt offers no X11 interface when the application runs on another platform.
    return x11 ? x11->connection() : nullptr;
}

} // namespace X11Window
