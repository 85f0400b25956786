/*
 * Opens a full-screen selection overlay on the screen under the pointer and reports either a
 * dragged rectangle in global coordinates or a cancel. present stores the caller's two callbacks,
 * builds a FloatingPanel holding a SelectionOverlayView, and routes the view's handlers back
 * through the controller. Each path dismisses first and calls the caller's callback second.
 * dismiss hides the panel, schedules its deletion and removes the application-wide Escape filter.
 * It clears both pointers and the filter flag, so calling it again does nothing more; the
 * destructor relies on this.
 */
#include "overlays/CaptureOverlayController.h"

#include "core/OverlayDimLevel.h"
#include "overlays/FloatingPanel.h"
#include "platform/DisplayServer.h"
#include "platform/ScreenGeometry.h"
#include "settings_store/SettingsStore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The minimum selection: anything not larger on both sides is a click or a slip.
constexpr double minimumSelectionSide = 8.0;
const QColor systemBlue(0, 122, 255);

// Takes the first screen whose frame holds the pointer and falls back to the main screen. That can
// also be none, which present turns into an immediate cancel.
std::optional<ScreenInfo> screenForCurrentPointer(const ScreenProvider &provider)
{
    const QPointF mouse = provider.mouseLocation();
    for (const ScreenInfo &s : provider.screens()) {
        if (Coordinates::mouseInRect(mouse, s.frame))
            return s;
    }
    return provider.mainScreen();
}

} // namespace

SelectionOverlayView::SelectionOverlayView(const SettingsStore &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    // Read once here so the first paint already uses the stored level; the connection below keeps
    // it current.
    readDimOpacity();
    // A level changed while the overlay is open shows at the next redraw.
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsKeys::overlayDimLevel)
            readDimOpacity();
    });
}

void SelectionOverlayView::readDimOpacity()
{
    m_dimOpacity = DimLevels::captureOpacity(m_settings.overlayDimLevel(SettingReader::direct));
}

void SelectionOverlayView::setBackdrop(const QPixmap &backdrop)
{
    m_backdrop = backdrop;
    update();
}

std::optional<QRectF> SelectionOverlayView::selectionRect() const
{
    if (!m_startPoint || !m_currentPoint)
        return std::nullopt;
    const QPointF a = *m_startPoint;
    const QPointF b = *m_currentPoint;
    // Normalises the two corners so a drag in any direction gives a positive size: start (50,40)
    // and current (20,100) give x 20, y 40, width 30, height 60.
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                  std::abs(b.y() - a.y()));
}

void SelectionOverlayView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Source mode replaces pixels and alpha alike, so the dirty area starts from the backdrop or
    // from full transparency rather than blending over the previous frame.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_backdrop.isNull())
        painter.fillRect(dirty, Qt::transparent);
    else
        painter.drawPixmap(rect(), m_backdrop);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    painter.fillRect(dirty, QColor::fromRgbF(0, 0, 0, float(m_dimOpacity)));

    const std::optional<QRectF> selection = selectionRect();
    if (!selection)
        return;
    painter.save();
    // Painting the selection again in Source mode under the clip erases the dim there, leaving an
    // undimmed hole.
    painter.setClipRect(*selection);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_backdrop.isNull())
        painter.fillRect(*selection, Qt::transparent);
    else
        painter.drawPixmap(rect(), m_backdrop);
    painter.restore();

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(systemBlue, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*selection);
}

// Only the primary button selects; the others neither start, end nor cancel a drag.
void SelectionOverlayView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_startPoint = event->position();
    m_currentPoint = event->position();
    update();
}

void SelectionOverlayView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves before any left-button press change nothing.
    if (!m_startPoint)
        return;
    m_currentPoint = event->position();
    update();
}

void SelectionOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_startPoint)
        m_currentPoint = event->position();
    const std::optional<QRectF> selection = selectionRect();
    // Both sides must exceed 8: a 8 by 50 drag falls through to cancel, as does a release with no
    // press before it.
    if (selection && selection->width() > minimumSelectionSide && selection->height() > minimumSelectionSide
        && window()) {
        // Only the top-left is mapped, since the size is the same in view and Qt global
        // coordinates; QtScreenProvider::toGlobal then converts the result.
        const QRectF qtGlobal(mapToGlobal(selection->topLeft()), selection->size());
        if (selectionHandler)
            selectionHandler(QtScreenProvider::toGlobal(qtGlobal));
        return;
    }
    if (cancelHandler)
        cancelHandler();
}

void SelectionOverlayView::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels; every other key takes the default handling.
    if (event->key() == Qt::Key_Escape) {
        if (cancelHandler)
            cancelHandler();
        return;
    }
    QWidget::keyPressEvent(event);
}

CaptureOverlayController::CaptureOverlayController(const ScreenProvider &screens,
                                                   const SettingsStore &settings, DisplayServer &display,
                                                   QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_settings(settings)
    , m_display(display)
{
}

CaptureOverlayController::~CaptureOverlayController()
{
    // Removes the event filter so it cannot outlive the controller.
    forceDismiss();
}

void CaptureOverlayController::present(std::function<void(QRectF)> onSelection,
                                       std::function<void()> onCancel)
{
    // With no screen the callbacks are not stored and the caller hears a cancel at once.
    const std::optional<ScreenInfo> screen = screenForCurrentPointer(m_screens);
    if (!screen) {
        if (onCancel)
            onCancel();
        return;
    }
    m_selectionHandler = std::move(onSelection);
    m_cancelHandler = std::move(onCancel);

    // Without a compositing manager a translucent window shows nothing of what lies below,
    // so the overlay paints a picture of the screen taken just before it opens.
    const QPixmap backdrop = m_display.compositorRunning() ? QPixmap() : m_display.grabScreen(screen->frame);
    // The picture is handed to the display as well; it is null when a compositor is running.
    m_display.rememberScreenPicture(screen->frame, backdrop);

    // The panel spans the chosen screen at the screenSaver level, and the zero-margin layout makes
    // the view fill it.
    auto *panel = new FloatingPanel(screen->frame, FloatingPanel::Level::screenSaver, m_display);
    auto *view = new SelectionOverlayView(m_settings, panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->setBackdrop(backdrop);

    // The handlers run inside the view's own event handlers and first check that the controller
    // still exists. Dismissing before calling back means a callback that calls present again gets
    // a fresh overlay that is not torn down afterwards.
    QPointer<CaptureOverlayController> self(this);
    view->selectionHandler = [self](QRectF rect) {
        if (!self)
            return;
        self->dismiss();
        if (self->m_selectionHandler)
            self->m_selectionHandler(rect);
    };
    view->cancelHandler = [self] {
        if (!self)
            return;
        self->dismiss();
        if (self->m_cancelHandler)
            self->m_cancelHandler();
    };
    m_panel = panel;
    m_view = view;

    // Filtering the whole application catches Escape even when the view lacks focus.
    qApp->installEventFilter(this);
    m_keyMonitorInstalled = true;

    panel->makeKeyAndOrderFront();
    view->setFocus(Qt::ActiveWindowFocusReason);
}

void CaptureOverlayController::forceDismiss()
{
    dismiss();
}

void CaptureOverlayController::dismiss()
{
    if (m_panel) {
        m_panel->orderOut();
        // Closing comes from inside the view's own event handlers.
        m_panel->deleteLater();
    }
    // isOpen turns false at once, although the panel itself is deleted later.
    m_panel = nullptr;
    m_view = nullptr;
    if (m_keyMonitorInstalled) {
        // The application object can already be gone during shutdown.
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
        m_keyMonitorInstalled = false;
    }
}

bool CaptureOverlayController::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the key, so the view's own Escape handling does not also run and the
    // cancel callback fires once.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        dismiss();
        if (m_cancelHandler)
            m_cancelHandler();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
