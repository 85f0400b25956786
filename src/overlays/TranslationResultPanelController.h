#pragma once

#include "overlays/FloatingPanel.h"
#include "overlays/TranslationOverlayView.h"
#include "workflow/AppWorkflow.h"
#include "workflow/OverlayPresenters.h"

#include <QObject>
#include <QPointer>

class AppWorkflow;
class ScreenProvider;

// Owns the one transient result overlay: a full-screen panel over the selection's
// screen holding the result view, and the Escape filter while it is open. Main thread
// only; the workflow keeps one for the life of the process.
class TranslationResultPanelController : public QObject, public ResultOverlayPresenter
{
    Q_OBJECT
public:
    // The workflow served. It is only kept here, so the controller may be made before the
    // workflow that holds it is.
    explicit TranslationResultPanelController(AppWorkflow &workflow, QObject *parent = nullptr);
    ~TranslationResultPanelController() override;

    void present(const QRectF &around, const QString &sourceText) override;
    // Makes the hidden panel for the screen of `around`, with its native window and the
    // memory it paints into already in place: a new full-screen window otherwise spends
    // most of its first frame on that.
    void prepare(const QRectF &around) override;
    // Also drops a prepared panel that was never shown.
    void dismiss() override;
    QRectF defaultResultFrame(const QRectF &selectionRect, const QString &sourceText,
                              bool usesPositionedLayout) const override;

    // The card frame for a selection against `screens`; needs no instance.
    static QRectF defaultFrame(const ScreenProvider &screens, const QRectF &selectionRect,
                               const QString &sourceText, bool usesPositionedLayout);

    FloatingPanel *overlayPanel() const { return m_overlayPanel; }
    FloatingPanel *preparedPanel() const { return m_preparedPanel; }
    TranslationOverlayView *overlayView() const { return m_overlayView; }
    bool hasKeyMonitor() const { return m_keyMonitor != nullptr; }

private:
    // The screen present() opens on for `around`, if any.
    std::optional<ScreenInfo> screenFor(const QRectF &around) const;
    // The prepared panel when it covers `frame`, else a new one; the caller owns it.
    FloatingPanel *takePanel(const QRectF &frame);
    // Closes the open overlay and its key monitor.
    void closeOverlay();

    AppWorkflow &m_workflow;
    QPointer<FloatingPanel> m_preparedPanel;
    QPointer<FloatingPanel> m_overlayPanel;
    QPointer<TranslationOverlayView> m_overlayView;
    QPointer<QObject> m_keyMonitor;
};

// A workflow and the result overlay that serves it, made together since each refers to the
// other: the workflow's resultController is this overlay, whatever `services` held there.
// The overlay goes first, closing its panel while the workflow is still there.
template<typename Workflow = AppWorkflow> struct WorkflowWithResultOverlay {
    // The overlay is only pointed at before it is built; the workflow keeps the pointer.
    explicit WorkflowWithResultOverlay(AppWorkflow::Services services)
        : workflow(servedBy(services, &resultOverlay))
        , resultOverlay(workflow)
    {
    }

    Workflow workflow;
    TranslationResultPanelController resultOverlay;

private:
    static AppWorkflow::Services servedBy(AppWorkflow::Services services,
                                          ResultOverlayPresenter *resultOverlay)
    {
        services.resultController = resultOverlay;
        return services;
    }
};
