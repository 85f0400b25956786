#pragma once

struct xcb_connection_t;

namespace X11Window {

// The application's own X connection; null when it runs on another platform.
xcb_connection_t *connection();

} // namespace X11Window
