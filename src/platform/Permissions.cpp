#include "platform/Permissions.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace {

bool isWaylandSession()
{
    // XWayland sets DISPLAY too, but its X server holds only the X11 windows: a capture
    // over a native Wayland window comes back black, so such a session cannot read the
    // screen either.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(u"wayland", Qt::CaseInsensitive) == 0;
}

bool hasX11Access()
{
    // The running platform plugin settles it; before a GUI exists, the session does.
    if (qGuiApp && !QGuiApplication::platformName().isEmpty()) {
        const QString platform = QGuiApplication::platformName();
        if (platform == u"xcb")
            return true;
        if (platform.startsWith(u"wayland"))
            return false;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}
} // namespace

bool SessionPermissionProvider::screenCaptureAllowed() const
{
    return !isWaylandSession() && hasX11Access();
}

bool SessionPermissionProvider::accessibilityTrusted() const
{
    return hasX11Access();
}

void SessionPermissionProvider::requestScreenCapture()
{
}

void SessionPermissionProvider::promptAccessibility()
{
}

void SessionPermissionProvider::openScreenCaptureSettings()
{
}
