#include "overlays/TranslationResultPanelController.h"

#include "core/ResultOverlayGeometry.h"
#include "core/ResultTextLayout.h"
#include "overlays/FloatingPanel.h"
#include "overlays/TranslationOverlayView.h"
#include "platform/DisplayServer.h"
#include "platform/ScreenGeometry.h"
#include "workflow/AppWorkflow.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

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

// What lies under the overlay on `frame`; null when the screen cannot be grabbed. The
// selection overlay's picture serves again when the capture found the screen unchanged.
// A compositing manager shows the screen through the veil, but not blurred under the
// card, where the original text would fight the translation: the card needs it too.
QPixmap grabBackdrop(DisplayServer &display, const QRectF &frame)
{
    if (QPixmap kept = display.takeScreenPicture(frame); !kept.isNull())
        return kept;
    return display.grabScreen(frame);
}

// The first card a process paints loads its fonts (the Chinese fallback among them) and
// fills the glyph and shadow caches, tens of milliseconds; a card of both layouts painted
// once, unseen, takes that off the first frame.
void paintSampleCardsOnce()
{
    static bool painted = false;
    if (std::exchange(painted, true))
        return;
    QImage scratch(240, 120, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    ResultTextInputs inputs;
    inputs.sourceText = u"翻译 Translation\n文字 Text"_s;
    inputs.sourceSegments = {OverlayTextSegment(u"翻译 Translation"_s, QRectF(0.05, 0.1, 0.9, 0.35)),
                             OverlayTextSegment(u"文字 Text"_s, QRectF(0.05, 0.55, 0.9, 0.35))};
    inputs.layoutSize = QSizeF(scratch.size());
    inputs.positionedTestWidth = inputs.layoutSize.width();
    ResultTextLayout::paintTextLayer(painter, QRectF(QPointF(0, 0), inputs.layoutSize), inputs);
    inputs.sourceSegments.clear();
    ResultTextLayout::paintTextLayer(painter, QRectF(QPointF(0, 0), inputs.layoutSize), inputs);
}

// The overlay's full-screen window, its view laid in edge to edge.
FloatingPanel *newPanel(const QRectF &frame, DisplayServer &display)
{
    auto *panel = new FloatingPanel(frame, FloatingPanel::Level::screenSaver, display);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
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
    delete m_preparedPanel;
}

std::optional<ScreenInfo> TranslationResultPanelController::screenFor(const QRectF &around) const
{
    const ScreenProvider &screens = *m_workflow.services().screens;
    for (const ScreenInfo &candidate : screens.screens()) {
        if (Coordinates::intersects(candidate.frame, around))
            return candidate;
    }
    return screens.mainScreen();
}

void TranslationResultPanelController::prepare(const QRectF &around)
{
    paintSampleCardsOnce();
    const std::optional<ScreenInfo> screen = screenFor(around);
    if (!screen || (m_preparedPanel && m_preparedPanel->frameRect() == screen->frame))
        return;
    delete m_preparedPanel;
    FloatingPanel *panel = newPanel(screen->frame, *m_workflow.services().display);
    // The first touch of a fresh full-screen buffer costs a page fault per page, tens of
    // milliseconds in all; painting it once now, unseen, moves that off the first frame.
    if (QBackingStore *store = panel->backingStore()) {
        store->resize(panel->size());
        if (QPaintDevice *device = store->paintDevice()) {
            QPainter painter(device);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRect(QPoint(0, 0), panel->size()), Qt::transparent);
        }
    }
    m_preparedPanel = panel;
}

FloatingPanel *TranslationResultPanelController::takePanel(const QRectF &frame)
{
    FloatingPanel *panel = std::exchange(m_preparedPanel, nullptr);
    if (panel && panel->frameRect() == frame)
        return panel;
    delete panel;
    return newPanel(frame, *m_workflow.services().display);
}

void TranslationResultPanelController::present(const QRectF &around, const QString &sourceText)
{
    closeOverlay();
    const std::optional<ScreenInfo> screen = screenFor(around);
    if (!screen)
        return;
    const ScreenProvider &screens = *m_workflow.services().screens;

    const QRectF cardFrame = defaultFrame(screens, around, sourceText, false);
    // Taken before the panel maps, so the picture holds the screen and not the overlay.
    DisplayServer &display = *m_workflow.services().display;
    const QPixmap backdrop = grabBackdrop(display, screen->frame);

    FloatingPanel *panel = takePanel(screen->frame);
    AppWorkflow *served = &m_workflow;
    auto *view = new TranslationOverlayView(
        m_workflow, *m_workflow.services().clock, screen->frame, around, cardFrame,
        [served] { served->dismissTransientOverlays(); }, panel);
    view->setBackdrop(backdrop, display.compositorRunning());
    panel->layout()->addWidget(view);
    panel->makeKeyAndOrderFront();

    auto *monitor = new EscapeMonitor(m_workflow);
    qApp->installEventFilter(monitor);
    m_keyMonitor = monitor;
    m_overlayPanel = panel;
    m_overlayView = view;
}

void TranslationResultPanelController::dismiss()
{
    closeOverlay();
    delete m_preparedPanel;
}

void TranslationResultPanelController::closeOverlay()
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

QRectF TranslationResultPanelController::defaultResultFrame(const QRectF &selectionRect,
                                                            const QString &sourceText,
                                                            bool usesPositionedLayout) const
{
    return defaultFrame(*m_workflow.services().screens, selectionRect, sourceText, usesPositionedLayout);
}

QRectF TranslationResultPanelController::defaultFrame(const ScreenProvider &screens,
                                                      const QRectF &selectionRect, const QString &sourceText,
                                                      bool usesPositionedLayout)
{
    const QRectF visibleArea =
        ResultOverlayGeometry::visibleAreaFor(selectionRect, screens.screens(), screens.mainScreen());
    return ResultOverlayGeometry::defaultResultFrame(selectionRect, sourceText, usesPositionedLayout,
                                                     visibleArea);
}
