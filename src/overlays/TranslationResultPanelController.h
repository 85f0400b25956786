#pragma once

#include "overlays/FloatingPanel.h"
#include "overlays/TranslationOverlayView.h"
#include "workflow/OverlayPresenters.h"

#include <QObject>
#include <QPointer>

class AppWorkflow;

// Owns the one transient result overlay: a full-screen panel over the selection's
// screen holding the result view, and the Escape filter while it is open. Main thread
// only; the workflow keeps one for the life of the process.
class TranslationResultPanelController : public QObject, public ResultOverlayPresenter
{
    Q_OBJECT
public:
    // The workflow served; nullptr means the shared instance, looked up when presenting,
    // so the controller can be made before the workflow that holds it.
    explicit TranslationResultPanelController(AppWorkflow *workflow = nullptr, QObject *parent = nullptr);
    ~TranslationResultPanelController() override;

    void present(const QRectF &around, const QString &sourceText) override;
    void dismiss() override;
    QRectF defaultResultFrame(const QRectF &selectionRect, const QString &sourceText,
                              bool usesPositionedLayout) const override;

    // The card frame for a selection against the screens of ScreenProvider::shared();
    // needs no instance.
    static QRectF defaultFrame(const QRectF &selectionRect, const QString &sourceText, bool usesPositionedLayout);

    FloatingPanel *overlayPanel() const { return m_overlayPanel; }
    TranslationOverlayView *overlayView() const { return m_overlayView; }
    bool hasKeyMonitor() const { return m_keyMonitor != nullptr; }

private:
    AppWorkflow &workflow() const;

    AppWorkflow *m_workflow;
    QPointer<FloatingPanel> m_overlayPanel;
    QPointer<TranslationOverlayView> m_overlayView;
    QPointer<QObject> m_keyMonitor;
};
