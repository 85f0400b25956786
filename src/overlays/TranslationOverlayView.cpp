/*
 * Paints the result overlay and handles its taps. A paint clears the window to transparent and
 * draws the backdrop when it is kept, then the dim veil, a shrunk copy of the backdrop stretched
 * under the card, the card material, the text layer and the outline. Workflow signals, the
 * dim-level setting and key changes all lead to recompose, which re-places the badge and toolbar
 * widgets and schedules a paint. On-device runs come from the TranslationTask through
 * runLocalTranslation. Each run first claims m_pendingAppleTranslation and, after its await,
 * checks a shared cancel token before touching the view.
 */
#include "overlays/TranslationOverlayView.h"

#include "core/OverlayDimLevel.h"
#include "core/ResultOverlayGeometry.h"
#include "core/ResultTextLayout.h"
#include "overlays/Materials.h"
#include "overlays/ResultOverlayToolbar.h"
#include "platform/Clock.h"
#include "platform/Tasks.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace G = ResultOverlayGeometry;

namespace {
// How far the backdrop is shrunk for the card's blur: about the blur radius in points.
constexpr double blurReduction = 12;
} // namespace

TranslationOverlayView::TranslationOverlayView(AppWorkflow &workflow, Clock &clock, const QRectF &screenFrame,
                                               const QRectF &selectionRect, const QRectF &resultFrame,
                                               std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
    , m_workflow(workflow)
    , m_clock(clock)
    , m_screenFrame(screenFrame)
    , m_selectionRect(selectionRect)
    , m_resultFrame(resultFrame)
    , m_dismiss(std::move(dismiss))
    , m_translationTask(new TranslationTask(
          *workflow.services().localEngine,
          [this](std::shared_ptr<LocalTranslation::Session> session) { return runLocalTranslation(session); },
          this))
    , m_providerBadge(new ProviderBadge(this))
    , m_actionToolbar(new ResultOverlayToolbar(this))
{
    // The paint clears every pixel to transparent, so where a compositor runs, the screen shows
    // through wherever nothing else is drawn.
    setAttribute(Qt::WA_TranslucentBackground);
    // Both accessories start hidden; syncAccessories shows each one only once its condition holds.
    m_providerBadge->hide();
    m_actionToolbar->hide();
    connect(m_actionToolbar->switchButton(), &QAbstractButton::clicked, this,
            &TranslationOverlayView::switchProvider);
    connect(m_actionToolbar->expandButton(), &QAbstractButton::clicked, this,
            [this] { setExpanded(!m_isExpanded); });
    connect(m_actionToolbar->pinButton(), &QAbstractButton::clicked, this,
            &TranslationOverlayView::pinActiveFrame);
    // Shared by every signal that only changes derived state. translatedTextChanged gets its own
    // handler because a new translation also restarts the flip wait.
    const auto repaint = [this] { recompose(); };
    connect(&m_workflow, &AppWorkflow::translatedTextChanged, this,
            &TranslationOverlayView::onTranslatedTextChanged);
    // These member-function pointers must all have one type to share this initializer list, so a
    // signal with arguments cannot be added here.
    for (auto signal :
         {&AppWorkflow::sourceTextChanged, &AppWorkflow::sourceSegmentsChanged,
          &AppWorkflow::translatedSegmentsChanged, &AppWorkflow::translationRequestChanged,
          &AppWorkflow::prefersLightResultTextChanged, &AppWorkflow::activeResultProviderChanged,
          &AppWorkflow::providerSwitchInFlightChanged})
        connect(&m_workflow, signal, this, repaint);
    connect(m_workflow.services().settings, &SettingsStore::changed, this, [this](const QString &key) {
        // Other keys are ignored; only the dim level feeds the veil.
        if (key == SettingsKeys::overlayDimLevel)
            readVeilOpacity();
    });
    // The switch button shows only while a key is stored, and the key can change while the
    // overlay is open.
    connect(m_workflow.services().keyStore, &DeepSeekKeyStore::keyChanged, this, repaint);
    // Read once here so that the first paint already has the stored veil opacity.
    readVeilOpacity();
}

TranslationOverlayView::~TranslationOverlayView()
{
    // Sets the token of any run still awaiting, so that run returns without touching the destroyed
    // view.
    cancelRuns();
}

void TranslationOverlayView::setBackdrop(const QPixmap &backdrop, bool screenShowsThrough)
{
    // The blur below is still built from the passed picture when the screen shows through; only
    // the full-screen draw is dropped. Example: a 1440×900-point backdrop becomes a 120×75 image,
    // since 1440/12 = 120 and 900/12 = 75. expandedTo keeps a backdrop smaller than 12 points from
    // shrinking to zero size.
    m_backdrop = screenShowsThrough ? QPixmap() : backdrop;
    // Cleared first, so a null backdrop leaves no stale blur behind.
    m_blurredBackdrop = QImage();
    if (!backdrop.isNull()) {
        const QSize small =
            (QSizeF(backdrop.deviceIndependentSize()) / blurReduction).toSize().expandedTo(QSize(1, 1));
        m_blurredBackdrop = backdrop.toImage().scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    update();
}

void TranslationOverlayView::setExpanded(bool expanded)
{
    m_isExpanded = expanded;
    recompose();
}

void TranslationOverlayView::setPendingAppleTranslation(bool pending)
{
    m_pendingAppleTranslation = pending;
}

const std::optional<LocalTranslation::Configuration> &TranslationOverlayView::configuration() const
{
    return m_translationTask->configuration();
}

void TranslationOverlayView::markSwitchFeedback()
{
    // showsProviderBadge measures the badge window from this time. The later recompose adds 20 ms,
    // so its check falls after the window has ended.
    m_lastSwitchFeedbackDate = m_clock.now();
    recompose();
    // The badge would otherwise stay until something else repaints the view.
    m_clock.callAfter(std::chrono::milliseconds(G::providerBadgeWindowMs + 20), this,
                      [this] { recompose(); });
}

void TranslationOverlayView::rearmLocalTranslation()
{
    m_pendingAppleTranslation = true;
    m_translationTask->setConfiguration(std::nullopt);
    // The guard covers the view being deleted before the queued task runs. The request is read
    // when the task runs, so if none is published by then, the configuration stays none.
    QPointer<TranslationOverlayView> self(this);
    Tasks::startOnMainThread([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        if (const auto &request = self->m_workflow.translationRequest())
            self->m_translationTask->setConfiguration(request->configuration);
        co_return;
    });
}

ResultTextInputs TranslationOverlayView::baseInputs() const
{
    ResultTextInputs inputs;
    inputs.host = ResultTextInputs::Host::resultOverlay;
    inputs.sourceText = m_workflow.sourceText();
    inputs.translatedText = m_workflow.translatedText();
    inputs.sourceSegments = m_workflow.sourceSegments();
    inputs.translatedSegments = m_workflow.translatedSegments();
    inputs.showsTranslation = m_showsTranslation;
    inputs.isExpanded = m_isExpanded;
    inputs.lightText = m_workflow.prefersLightResultText();
    // The selection's width goes in separately from the layout size.
    inputs.positionedTestWidth = m_selectionRect.width();
    return inputs;
}

ResultTextInputs TranslationOverlayView::textInputs() const
{
    // The layout size is added only here. activeFrame depends on usesPositionedLayout, which reads
    // baseInputs, so taking the size there would recurse.
    ResultTextInputs inputs = baseInputs();
    inputs.layoutSize = activeFrame().size();
    return inputs;
}

bool TranslationOverlayView::usesPositionedLayout() const
{
    return ResultTextLayout::usesPositionedLayout(baseInputs());
}

QRectF TranslationOverlayView::activeFrame() const
{
    return G::activeFrame(m_selectionRect, m_resultFrame, m_screenFrame, usesPositionedLayout(),
                          m_isExpanded);
}

QRectF TranslationOverlayView::cardRectInView() const
{
    return G::toView(activeFrame(), m_screenFrame);
}

bool TranslationOverlayView::showsProviderBadge() const
{
    // A switch under way keeps the badge up however old the last feedback is. Without any feedback
    // time, the badge is hidden.
    if (m_workflow.providerSwitchInFlight())
        return true;
    if (!m_lastSwitchFeedbackDate)
        return false;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - *m_lastSwitchFeedbackDate);
    return G::showsProviderBadge(false, elapsed.count());
}

QPointF TranslationOverlayView::providerBadgeCenter() const
{
    return G::providerBadgeCenter(activeFrame(), m_screenFrame);
}

bool TranslationOverlayView::offersProviderSwitch() const
{
    // A key made only of whitespace counts as none. The key is loaded again at every recompose,
    // which is why keyChanged only needs to trigger a repaint.
    return !m_workflow.services().keyStore->loadKey().trimmed().isEmpty()
        && m_workflow.canSwitchResultProvider();
}

bool TranslationOverlayView::showsActionToolbar() const
{
    // A blank source hides the whole toolbar, pin and expand included.
    return !m_workflow.sourceText().trimmed().isEmpty();
}

double TranslationOverlayView::actionToolbarHeight() const
{
    // The toolbar's height depends on whether the switch button is in the stack.
    return G::actionToolbarHeight(offersProviderSwitch());
}

QPointF TranslationOverlayView::actionToolbarCenter() const
{
    return G::actionToolbarCenter(activeFrame(), m_screenFrame, actionToolbarHeight());
}

QString TranslationOverlayView::displayText() const
{
    return ResultTextLayout::displayText(textInputs());
}

void TranslationOverlayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows do not reset the view state. Seeding m_seenTranslation keeps the translation
    // already present from counting as new in onTranslatedTextChanged.
    if (!m_appeared) {
        m_appeared = true;
        m_seenTranslation = m_workflow.translatedText();
        appear();
    }
}

void TranslationOverlayView::appear()
{
    // Only the on-device engine with a published request gets a configuration; otherwise the task
    // is handed none.
    const bool local = m_workflow.activeResultProvider() == TranslationProvider::apple;
    std::optional<LocalTranslation::Configuration> configuration;
    if (local && m_workflow.translationRequest())
        configuration = m_workflow.translationRequest()->configuration;
    m_showsTranslation = true;
    // Only the timer in onTranslatedTextChanged sets this true, so the card cannot flip until a
    // non-blank new translation arrives.
    m_allowsToggle = false;
    m_isExpanded = false;
    m_pendingAppleTranslation = local;
    m_translationTask->setConfiguration(configuration);
    recompose();
}

void TranslationOverlayView::onTranslatedTextChanged()
{
    // Runs before the early returns, so repeated text or text arriving before the first show still
    // refreshes the accessories.
    recompose();
    if (!m_appeared || m_workflow.translatedText() == m_seenTranslation)
        return;
    m_seenTranslation = m_workflow.translatedText();
    // Blank text is recorded as seen but triggers neither the badge nor the flip wait.
    if (m_seenTranslation.trimmed().isEmpty())
        return;
    m_showsTranslation = true;
    m_allowsToggle = false;
    markSwitchFeedback();
    // Each new translation opens the flip 350 ms after itself, counted from here on the
    // clock; an earlier wait is not cancelled, so it may open the flip before a later
    // one's time is over. The wait goes with the view.
    m_clock.callAfter(350ms, this, [this] {
        // Only update, not recompose: the toggle state feeds neither the badge nor the toolbar.
        m_allowsToggle = true;
        update();
    });
}

void TranslationOverlayView::flipCard()
{
    if (!m_allowsToggle)
        return;
    const QString &translated = m_workflow.translatedText();
    // An empty translation, or one equal to the source, would show the same text on both sides.
    if (translated.isEmpty() || translated == m_workflow.sourceText())
        return;
    m_showsTranslation = !m_showsTranslation;
    recompose();
    // Called after the flip, so the copied text is the side now shown.
    m_workflow.copyVisibleTextIfNeeded(displayText());
}

TranslationOverlayView::HitTarget TranslationOverlayView::hitTarget(const QPointF &point) const
{
    if (!rect().contains(point.toPoint()))
        return HitTarget::none;
    // The card rectangle is in view coordinates; any other point inside the widget is the veil.
    return cardRectInView().contains(point) ? HitTarget::card : HitTarget::veil;
}

void TranslationOverlayView::mousePressEvent(QMouseEvent *event)
{
    // A press with another button records none, so its release does nothing.
    m_pressTarget = event->button() == Qt::LeftButton ? hitTarget(event->position()) : HitTarget::none;
    event->accept();
}

void TranslationOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    // The press target is reset on every release, whether or not it turns into a tap.
    const HitTarget pressed = std::exchange(m_pressTarget, HitTarget::none);
    event->accept();
    // A tap is a press and a release on the same layer.
    if (event->button() != Qt::LeftButton || pressed == HitTarget::none
        || hitTarget(event->position()) != pressed)
        return;
    // A tap on the card flips it; a tap on the veil dismisses through the callback, if one was
    // given.
    if (pressed == HitTarget::card)
        flipCard();
    else if (m_dismiss)
        m_dismiss();
}

void TranslationOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode writes the transparent pixels outright, clearing whatever the backing store
    // held. Blending is restored for the layers that follow.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!m_backdrop.isNull())
        painter.drawPixmap(rect(), m_backdrop);

    // The veil covers the whole view, the card area included, before the card is drawn.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(m_veilOpacity)));

    const ResultTextInputs inputs = textInputs();
    const QRectF card = cardRectInView();
    if (!m_blurredBackdrop.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(card);
        // The card is divided by the same factor used for the shrink. Example: a card at (240,120)
        // sized 360×180 reads source (20,10) sized 30×15, which is stretched back to full size as
        // a blur. This holds because view coordinates start at the screen's top-left, as the
        // backdrop does.
        const QRectF source(card.topLeft() / blurReduction, card.size() / blurReduction);
        painter.drawImage(card, m_blurredBackdrop, source);
        painter.restore();
    }
    Materials::fillRect(painter, card, Materials::Material::ultraThin, inputs.lightText);
    // Save and restore keep any painter state changed by the text layer from reaching the outline.
    painter.save();
    ResultTextLayout::paintTextLayer(painter, card, m_textLayer.layer(card.size(), inputs, painter.device()));
    painter.restore();
    SelectionOutline::paint(painter, card);
}

void TranslationOverlayView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The toolbar's buttons take their colours from the palette.
    if (event->type() == QEvent::PaletteChange)
        recompose();
}

void TranslationOverlayView::readVeilOpacity()
{
    m_veilOpacity =
        DimLevels::resultOpacity(m_workflow.services().settings->overlayDimLevel(SettingReader::bound));
    // update alone is enough, since the veil is painted at every paint.
    update();
}

void TranslationOverlayView::recompose()
{
    syncAccessories();
    update();
}

void TranslationOverlayView::syncAccessories()
{
    const TranslationProvider shown = m_workflow.activeResultProvider();
    // Holds the engine a switch under way leads to; it is empty when no switch is running.
    const std::optional<TranslationProvider> &inFlight = m_workflow.providerSwitchInFlight();

    const bool badge = showsProviderBadge();
    if (badge) {
        m_providerBadge->setLook(shown, m_workflow.prefersLightResultText());
        const QSize size = m_providerBadge->sizeHint();
        const QPointF center = providerBadgeCenter();
        m_providerBadge->setGeometry(
            QRectF(center - QPointF(size.width() / 2.0, size.height() / 2.0), size).toRect());
    }
    // setVisible is called only on a change. isVisibleTo reads the widget's own flag relative to
    // the view, so this also works before the view is shown.
    if (m_providerBadge->isVisibleTo(this) != badge)
        m_providerBadge->setVisible(badge);

    const bool toolbar = showsActionToolbar();
    if (toolbar) {
        ResultOverlayToolbar::Look look;
        look.offersProviderSwitch = offersProviderSwitch();
        look.switchInFlight = inFlight.has_value();
        // An empty optional never equals a provider, so with no switch under way this stays false.
        look.switchSpinning = inFlight == ProviderLook::alternate(shown);
        look.shownProvider = shown;
        look.isExpanded = m_isExpanded;
        // Pinning needs a non-blank translation; the source alone is not enough.
        look.canPin = !m_workflow.translatedText().trimmed().isEmpty();
        m_actionToolbar->setLook(look);
        const QSize size = m_actionToolbar->sizeHint();
        // The toolbar is placed by its actual size hint rather than by actionToolbarHeight.
        const QPointF center = G::actionToolbarCenter(activeFrame(), m_screenFrame, size.height());
        m_actionToolbar->setGeometry(
            QRectF(center - QPointF(size.width() / 2.0, size.height() / 2.0), size).toRect());
    }
    if (m_actionToolbar->isVisibleTo(this) != toolbar)
        m_actionToolbar->setVisible(toolbar);
}

void TranslationOverlayView::switchProvider()
{
    const TranslationProvider alt = ProviderLook::alternate(m_workflow.activeResultProvider());
    // A cached result is published at once, so no on-device run may follow. The task gets the
    // request's configuration only when the cache led to the on-device engine, and none otherwise.
    if (m_workflow.switchToCachedResult(alt)) {
        m_pendingAppleTranslation = false;
        std::optional<LocalTranslation::Configuration> configuration;
        if (alt == TranslationProvider::apple && m_workflow.translationRequest())
            configuration = m_workflow.translationRequest()->configuration;
        m_translationTask->setConfiguration(configuration);
        markSwitchFeedback();
        return;
    }

    // With no cached result, the workflow starts the switch. The on-device path re-arms the local
    // task; the online path disarms it first, so any local run still queued does nothing.
    m_workflow.beginProviderSwitch(alt);
    if (alt == TranslationProvider::apple) {
        rearmLocalTranslation();
        return;
    }
    m_pendingAppleTranslation = false;
    m_translationTask->setConfiguration(std::nullopt);
    // The workflow outlives any one overlay; the task still checks, as it runs later.
    QPointer<AppWorkflow> workflow(&m_workflow);
    Tasks::startOnMainThread([workflow]() -> QCoro::Task<> {
        if (workflow)
            co_await workflow->retranslateCurrentSelectionWithDeepSeek();
    });
}

void TranslationOverlayView::pinActiveFrame()
{
    // The pin keeps the frame, side and expansion as they are now.
    m_workflow.pinCurrentResult(activeFrame(), m_showsTranslation, m_isExpanded);
}

void TranslationOverlayView::cancelRuns()
{
    *m_runsCancelled = true;
    m_runsCancelled = std::make_shared<bool>(false);
    m_pendingAppleTranslation = false;
}

QCoro::Task<> TranslationOverlayView::runLocalTranslation(std::shared_ptr<LocalTranslation::Session> session)
{
    // Both guards must pass before the arming is claimed, so a run that finds no request leaves
    // the view still armed.
    if (!m_pendingAppleTranslation)
        co_return;
    const std::optional<TranslationRequest> &request = m_workflow.translationRequest();
    if (!request)
        co_return;
    // Claimed: each arming translates at most once.
    m_pendingAppleTranslation = false;

    // The run outlives the view when the overlay closes first; `this` is touched again only
    // while the view's token reads false, which also means the view is still there.
    const std::shared_ptr<const bool> cancelled = m_runsCancelled;
    const TranslationRunOutcome outcome =
        co_await m_workflow.translateLocally(std::move(session), *request, cancelled);
    // Checked after the await, because the view may have closed or cancelled while the engine
    // worked.
    if (*cancelled)
        co_return;
    // A failure leaves the view unarmed, with no retry. A translation turns the card to its
    // translated side. Any other outcome changes nothing.
    if (outcome == TranslationRunOutcome::failed) {
        m_pendingAppleTranslation = false;
    } else if (outcome == TranslationRunOutcome::translated) {
        m_showsTranslation = true;
        update();
    }
}
