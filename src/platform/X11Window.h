#pragma once

#include <QWindow>

struct xcb_connection_t;

// The few X11 window properties the overlays need beyond what Qt sets.
namespace X11Window {

bool isX11();
// The application's own X connection; null when it runs on another platform.
xcb_connection_t *connection();
// A compositing manager owns the _NET_WM_CM_S<screen> selection; only then are
// translucent windows drawn over what lies beneath them.
bool compositorRunning();
// Shows the window on every virtual desktop (EWMH sticky, desktop 0xFFFFFFFF).
void setOnAllDesktops(WId window);

} // namespace X11Window
