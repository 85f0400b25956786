/*
 * Provides a frameless, always-on-top window whose geometry is set and read in the application's
 * global coordinates. It converts through QtScreenProvider, and the level fixed at construction
 * decides window-manager bypass and activation.
 */
#include "overlays/FloatingPanel.h"

#include "platform/DisplayServer.h"
#include "platform/ScreenGeometry.h"

FloatingPanel::FloatingPanel(const QRectF &contentRect, Level level, DisplayServer &display, QWidget *parent)
    : QWidget(parent)
    , m_level(level)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // Only screenSaver panels bypass the window manager.
    if (level == Level::screenSaver)
        flags |= Qt::X11BypassWindowManagerHint;
    setWindowFlags(flags);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (level == Level::floating)
        setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::StrongFocus);
    setFrameRect(contentRect);
    // The window id exists from here on, so the desktop properties go on before mapping.
    display.setOnAllDesktops(winId());
}

QRectF FloatingPanel::frameRect() const
{
    return QtScreenProvider::toGlobal(QRectF(geometry()));
}

void FloatingPanel::setFrameRect(const QRectF &globalRect)
{
    // toAlignedRect rounds outward: x 10.5 and width 20 become x 10 and width 21.
    setGeometry(QtScreenProvider::toQt(globalRect).toAlignedRect());
}

void FloatingPanel::makeKeyAndOrderFront()
{
    show();
    raise();
    // Only screenSaver panels take activation; floating ones are shown without it.
    if (m_level == Level::screenSaver)
        activateWindow();
}

void FloatingPanel::orderOut()
{
    hide();
}
