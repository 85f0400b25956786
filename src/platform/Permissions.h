#pragma once

// What the desktop session lets this process do. On X11 every client may read the
// screen and send input; a Wayland session cannot be captured, with or without XWayland.
class PermissionProvider
{
public:
    virtual ~PermissionProvider() = default;
    virtual bool screenCaptureAllowed() const = 0;
    virtual bool accessibilityTrusted() const = 0;

    static PermissionProvider &shared();
    static void setShared(PermissionProvider *provider);
};

class SessionPermissionProvider final : public PermissionProvider
{
public:
    bool screenCaptureAllowed() const override;
    bool accessibilityTrusted() const override;
};
