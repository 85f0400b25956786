#pragma once

#include "platform/ScreenPictureCache.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <qwindowdefs.h>

struct xcb_connection_t;

// What the overlays and cards need of the display beyond Qt: whether translucent windows
// show what lies beneath them, pictures of the screens for when they do not, the picture
// the selection overlay took kept for the result overlay that follows it, and the
// desktop properties of their windows. Main thread only.
class DisplayServer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a compositing manager runs, asked of the display itself: for a window about
    // to open, never while painting. A change noticed, by this answer or by watching the
    // display meanwhile, is reported by compositorRunningChanged.
    virtual bool compositorRunning() = 0;
    // The screen whose frame (global screen coordinates) is `frame`, as it shows now; null
    // when no screen has that frame or the display cannot be read.
    virtual QPixmap grabScreen(const QRectF &frame) = 0;

    // The picture kept for the next overlay (see ScreenPictureCache); a null picture
    // forgets it.
    virtual void rememberScreenPicture(const QRectF &frame, const QPixmap &picture) = 0;
    virtual void compareScreenPictureWithCapture(const QRect &captureRect, const QImage &captured,
                                                 const QRectF &primaryFrame) = 0;
    virtual QPixmap takeScreenPicture(const QRectF &frame) = 0;

    // Shows the window on every virtual desktop; its native window exists, not yet mapped.
    virtual void setOnAllDesktops(WId window) = 0;

Q_SIGNALS:
    void compositorRunningChanged(bool running);
};

// The X server Qt is connected to. A compositing manager owns the _NET_WM_CM_S<screen>
// selection; by the manager selection conventions a new owner announces itself with a
// MANAGER message to the root window and one that leaves destroys its owner window, so
// both are watched and a change is reported without asking the server while drawing.
// Made after the application object; without an X server it reports no compositor and
// grabs nothing.
class X11DisplayServer final : public DisplayServer, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11DisplayServer(QObject *parent = nullptr);
    ~X11DisplayServer() override;

    bool compositorRunning() override;
    QPixmap grabScreen(const QRectF &frame) override;
    void rememberScreenPicture(const QRectF &frame, const QPixmap &picture) override;
    void compareScreenPictureWithCapture(const QRect &captureRect, const QImage &captured,
                                         const QRectF &primaryFrame) override;
    QPixmap takeScreenPicture(const QRectF &frame) override;
    void setOnAllDesktops(WId window) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // Asks who owns the selection now and follows that window to its end.
    void readOwner();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    struct Atoms {
        quint32 compositorSelection = 0;
        quint32 manager = 0;
        quint32 desktop = 0;
        quint32 state = 0;
        quint32 sticky = 0;
    } m_atoms;
    // The selection's owner whose end is watched; none while no compositor runs.
    quint32 m_owner = 0;
    bool m_running = false;
    ScreenPictureCache m_pictures;
};
