#pragma once

#include <QRectF>
#include <QWidget>

class DisplayServer;

// The window of every overlay and card: frameless, able to take keyboard focus, shown on
// every desktop and kept when the application is deactivated.
//  - Level 1000 (the two full-screen overlays): above everything, bypassing the window
//    manager.
//  - Level 3 (pinned cards): above normal windows, managed by the window manager, shown
//    without activating the application.
class FloatingPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Level { floating = 3, screenSaver = 1000 };

    // contentRect in global screen coordinates; display: where the window is put on every
    // desktop.
    FloatingPanel(const QRectF &contentRect, Level level, DisplayServer &display, QWidget *parent = nullptr);

    Level level() const { return m_level; }
    bool canBecomeKey() const { return true; }
    bool canBecomeMain() const { return true; }

    bool isMovableByWindowBackground() const { return m_movableByBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByBackground = movable; }

    // The panel's frame in global screen coordinates.
    QRectF frameRect() const;
    void setFrameRect(const QRectF &globalRect);

    // Shows the panel in front and gives it keyboard focus.
    void makeKeyAndOrderFront();
    // Hides the panel; it can be shown again.
    void orderOut();

private:
    Level m_level;
    bool m_movableByBackground = false;
};
