#include "overlays/TranslationResultPanelController.h"

#include "overlays/FloatingPanel.h"
#include "core/ResultOverlayGeometry.h"
#include "overlays/TranslationOverlayView.h"
#include "platform/ScreenGeometry.h"
#include "platform/ScreenPictureCache.h"
#include "platform/X11Window.h"
#include "workflow/AppWorkflow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Escape anywhere in the application closes the transient overlays and goes no further.
// It holds the workflow, not the controller.
class EscapeMonitor : public QObject
{
public:
    explicit EscapeMonitor(AppWorkflow &workflow)
        : m_workflow(workflow)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_workflow.dismissTransientOverlays();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AppWorkflow &m_workflow;
};

// What lies under the overlay on `frame`, for a server without a compositing manager
// (where a translucent window would show nothing of it); null when a compositor shows
// the screen through or the screen cannot be grabbed. The selection overlay's picture
// serves again when the capture found the screen unchanged.
QPixmap grabBackdrop(const QRectF &frame)
{
    if (!X11Window::isX11() || X11Window::compositorRunning())
        return {};
    if (QPixmap kept = ScreenPictureCache::take(frame); !kept.isNull())
        return kept;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (QtScreenProvider::toGlobal(QRectF(screen->geometry())) == frame)
            return screen->grabWindow(0);
    }
    return {};
}

} // namespace

TranslationResultPanelController::TranslationResultPanelController(AppWorkflow &workflow, QObject *parent)
    : QObject(parent)
    , m_workflow(workflow)
{
}

TranslationResultPanelController::~TranslationResultPanelController()
{
    if (m_keyMonitor && qApp)
        qApp->removeEventFilter(m_keyMonitor);
    delete m_keyMonitor;
    delete m_overlayPanel;
}

void TranslationResultPanelController::present(const QRectF &around, const QString &sourceText)
{
    dismiss();

    const ScreenProvider &screens = *m_workflow.services().screens;
    std::optional<ScreenInfo> screen;
    for (const ScreenInfo &candidate : screens.screens()) {
        if (Coordinates::intersects(candidate.frame, around)) {
            screen = candidate;
            break;
        }
    }
    if (!screen)
        screen = screens.mainScreen();
    if (!screen)
        return;

    const QRectF cardFrame = defaultFrame(screens, around, sourceText, false);
    // Taken before the panel maps, so the picture holds the screen and not the overlay.
    const QPixmap backdrop = grabBackdrop(screen->frame);

    auto *panel = new FloatingPanel(screen->frame, FloatingPanel::Level::screenSaver);
    AppWorkflow *served = &m_workflow;
    auto *view = new TranslationOverlayView(m_workflow, *m_workflow.services().clock, screen->frame, around, cardFrame,
                                            [served] { served->dismissTransientOverlays(); }, panel);
    view->setBackdrop(backdrop);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    panel->makeKeyAndOrderFront();

    auto *monitor = new EscapeMonitor(m_workflow);
    qApp->installEventFilter(monitor);
    m_keyMonitor = monitor;
    m_overlayPanel = panel;
    m_overlayView = view;
}

void TranslationResultPanelController::dismiss()
{
    if (m_overlayPanel) {
        if (m_overlayView)
            m_overlayView->cancelRuns();
        m_overlayPanel->orderOut();
        // Dismissal may come from inside the view's own event handling, so the panel
        // and its view go once that has returned.
        m_overlayPanel->deleteLater();
    }
    m_overlayPanel = nullptr;
    m_overlayView = nullptr;
    if (m_keyMonitor) {
        qApp->removeEventFilter(m_keyMonitor);
        // Likewise, the monitor may be the caller.
        m_keyMonitor->deleteLater();
        m_keyMonitor = nullptr;
    }
}

QRectF TranslationResultPanelController::defaultResultFrame(const QRectF &selectionRect, const QString &sourceText,
                                                            bool usesPositionedLayout) const
{
    return defaultFrame(*m_workflow.services().screens, selectionRect, sourceText, usesPositionedLayout);
}

QRectF TranslationResultPanelController::defaultFrame(const ScreenProvider &screens, const QRectF &selectionRect,
                                                      const QString &sourceText, bool usesPositionedLayout)
{
    const QRectF visibleArea = ResultOverlayGeometry::visibleAreaFor(selectionRect, screens.screens(),
                                                                     screens.mainScreen());
    return ResultOverlayGeometry::defaultResultFrame(selectionRect, sourceText, usesPositionedLayout, visibleArea);
}
