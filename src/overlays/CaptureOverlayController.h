#pragma once

#include "workflow/OverlayPresenters.h"

#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "overlays/FloatingPanel.h"

class DisplayServer;
class ScreenProvider;
class SettingsStore;

// The content of the selection overlay: dims the screen, tracks the drag and shows the
// rectangle being dragged as a clear hole with a blue outline.
class SelectionOverlayView : public QWidget
{
    Q_OBJECT
public:
    // settings: where the dim level is read.
    explicit SelectionOverlayView(const SettingsStore &settings, QWidget *parent = nullptr);

    std::function<void(QRectF)> selectionHandler;
    std::function<void()> cancelHandler;

    // What lies under the overlay when no compositing manager can show it through.
    void setBackdrop(const QPixmap &backdrop);

    // The dragged rectangle in view coordinates; none until a drag has begun.
    std::optional<QRectF> selectionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void readDimOpacity();

    const SettingsStore &m_settings;
    std::optional<QPointF> m_startPoint;
    std::optional<QPointF> m_currentPoint;
    QPixmap m_backdrop;
    // Alpha of the black fill, from the stored dim level.
    double m_dimOpacity = 0;
};

// Owns the selection overlay while it is open: its panel, the two callbacks and the
// Escape filter. Main thread only; the workflow keeps one for the life of the process.
class CaptureOverlayController : public QObject, public SelectionOverlayPresenter
{
    Q_OBJECT
public:
    // screens: where the pointer and the screens are read; settings: the dim level;
    // display: the compositor check and the picture of the screen beneath.
    CaptureOverlayController(const ScreenProvider &screens, const SettingsStore &settings,
                             DisplayServer &display, QObject *parent = nullptr);
    ~CaptureOverlayController() override;

    void present(std::function<void(QRectF)> onSelection, std::function<void()> onCancel) override;
    void forceDismiss() override;

    bool isOpen() const { return m_panel != nullptr; }
    FloatingPanel *panel() const { return m_panel; }
    SelectionOverlayView *view() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dismiss();

    const ScreenProvider &m_screens;
    const SettingsStore &m_settings;
    DisplayServer &m_display;
    QPointer<FloatingPanel> m_panel;
    QPointer<SelectionOverlayView> m_view;
    std::function<void(QRectF)> m_selectionHandler;
    std::function<void()> m_cancelHandler;
    bool m_keyMonitorInstalled = false;
};
