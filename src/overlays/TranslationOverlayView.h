#pragma once

#include "core/ResultTextLayout.h"
#include "overlays/TranslationTask.h"

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppWorkflow;
class Clock;
class ProviderBadge;
class ResultOverlayToolbar;
struct ResultTextInputs;

// The content of the result overlay: the veil over the selection's screen, the result
// card at its active frame with the outline around it, and the anchors of the engine
// badge and the action toolbar. It shows whatever the workflow publishes. The on-device
// translation is bound to it: armed by the view, run by the workflow, and of no account
// once the view has gone. Rectangles handed in are global screen coordinates; the view's
// own coordinates start at its screen's top-left corner.
class TranslationOverlayView : public QWidget
{
    Q_OBJECT
public:
    TranslationOverlayView(AppWorkflow &workflow, Clock &clock, const QRectF &screenFrame,
                           const QRectF &selectionRect, const QRectF &resultFrame,
                           std::function<void()> dismiss, QWidget *parent = nullptr);
    ~TranslationOverlayView() override;

    // What lies under the overlay. Where a compositing manager shows the screen through,
    // only the card's blur is drawn from it; elsewhere the whole picture is painted.
    void setBackdrop(const QPixmap &backdrop, bool screenShowsThrough = false);

    const QRectF &screenFrame() const { return m_screenFrame; }
    const QRectF &selectionRect() const { return m_selectionRect; }
    const QRectF &resultFrame() const { return m_resultFrame; }

    // View state.
    bool showsTranslation() const { return m_showsTranslation; }
    bool allowsToggle() const { return m_allowsToggle; }
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded);
    bool pendingAppleTranslation() const { return m_pendingAppleTranslation; }
    void setPendingAppleTranslation(bool pending);
    const std::optional<LocalTranslation::Configuration> &configuration() const;
    // Shows the engine badge for its window from now on.
    void markSwitchFeedback();

    // Runs the on-device translation again for the published request, even when its
    // configuration is unchanged: armed now, the configuration passes through none and is
    // set again from a later main-thread task.
    void rearmLocalTranslation();

    // Derived at every call from the workflow and the view state.
    bool usesPositionedLayout() const;
    QRectF activeFrame() const; // global coordinates
    QRectF cardRectInView() const; // view coordinates
    bool showsProviderBadge() const;
    QPointF providerBadgeCenter() const;
    bool offersProviderSwitch() const;
    bool showsActionToolbar() const;
    double actionToolbarHeight() const;
    QPointF actionToolbarCenter() const;
    QString displayText() const;

    // The switch button's action: the other engine's cached result at once, or a new
    // translation by it (online, or the on-device task re-armed).
    void switchProvider();

    // The accessories beside the card, for whoever drives or inspects them.
    ProviderBadge *providerBadge() const { return m_providerBadge; }
    ResultOverlayToolbar *actionToolbar() const { return m_actionToolbar; }

    // Ends the on-device runs under way, as the overlay closes: whatever their engine
    // answers later, success or failure, changes nothing.
    void cancelRuns();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class HitTarget { none, veil, card };

    void appear();
    void readVeilOpacity();
    void onTranslatedTextChanged();
    void flipCard();
    HitTarget hitTarget(const QPointF &point) const;
    // The layout inputs without the layout size, which follows from the active frame.
    ResultTextInputs baseInputs() const;
    ResultTextInputs textInputs() const;
    // Brings the badge and the toolbar in line with what the view derives now.
    void syncAccessories();
    // Re-derives everything shown: the accessories now, the painted layers at the next paint.
    void recompose();
    void pinActiveFrame();
    // The task's action: claims the arming and has the workflow translate the request.
    QCoro::Task<> runLocalTranslation(std::shared_ptr<LocalTranslation::Session> session);

    AppWorkflow &m_workflow;
    Clock &m_clock;
    const QRectF m_screenFrame;
    const QRectF m_selectionRect;
    const QRectF m_resultFrame;
    const std::function<void()> m_dismiss;

    TranslationTask *m_translationTask;
    ProviderBadge *m_providerBadge;
    ResultOverlayToolbar *m_actionToolbar;
    bool m_showsTranslation = true;
    bool m_allowsToggle = false;
    bool m_isExpanded = false;
    bool m_pendingAppleTranslation = false;
    // None is the distant past.
    std::optional<std::chrono::steady_clock::time_point> m_lastSwitchFeedbackDate;

    bool m_appeared = false;
    // The translation the view last reacted to: writes of the same text are no change.
    QString m_seenTranslation;
    HitTarget m_pressTarget = HitTarget::none;
    // Black at this opacity over the whole screen, from the stored dim level.
    double m_veilOpacity = 0;
    QPixmap m_backdrop;
    // The backdrop shrunk once; drawn enlarged under the card it reads as the blur of a
    // material, so the original text beneath does not fight the translation.
    QImage m_blurredBackdrop;
    ResultTextLayout::TextLayerCache m_textLayer;
    std::shared_ptr<bool> m_runsCancelled = std::make_shared<bool>(false);
};
