#pragma once

// What the desktop session lets this process do. On X11 every client may read the
// screen and send input; a Wayland session cannot be captured, with or without XWayland.
class PermissionProvider
{
public:
    virtual ~PermissionProvider() = default;
    virtual bool screenCaptureAllowed() const = 0;
    virtual bool accessibilityTrusted() const = 0;
    // Asks the session for screen access; the answer shows in screenCaptureAllowed() later.
    virtual void requestScreenCapture() = 0;
    // Asks to be trusted with input, letting the desktop show its prompt if it has one.
    virtual void promptAccessibility() = 0;
    // Opens the desktop's own screen-capture privacy settings where a known one exists.
    virtual void openScreenCaptureSettings() = 0;
};

class SessionPermissionProvider final : public PermissionProvider
{
public:
    bool screenCaptureAllowed() const override;
    bool accessibilityTrusted() const override;
    // An X11 session has nothing to ask and no privacy settings for screen capture, and
    // no Linux desktop has a known pane that grants it, so all three change nothing.
    void requestScreenCapture() override;
    void promptAccessibility() override;
    void openScreenCaptureSettings() override;
};
