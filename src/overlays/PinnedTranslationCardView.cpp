/*
 * Implements a pinned card's window content: a hosting view that can drag the window by its
 * background, and a card view that paints the snapshot text, flips it on click and scales in
 * resize mode. A left press either starts a handle drag, which feeds the scale state and lays out
 * the card again, or, once the pointer travels far enough, a window move through the hosting view.
 * A release without movement counts as a click. Every layout queues a window-size sync and every
 * resize-mode toggle queues a movement sync; both run later on the card's own timer.
 */
#include "overlays/PinnedTranslationCardView.h"

#include "overlays/FloatingPanel.h"
#include "overlays/Materials.h"
#include "platform/ScreenGeometry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kResizeSymbol = u"arrow.up.left.and.arrow.down.right"_s;
const QString kDoneSymbol = u"checkmark"_s;
const QString kCloseSymbol = u"xmark"_s;
constexpr int kButtonSpacing = 6;
constexpr int kButtonPadding = 6;

// Rounds each edge on its own, so an edge that already lies on a whole pixel (the fixed
// corner of a resize) stays exactly where it is.
QRect roundedEdges(const QRectF &r)
{
    // Example: a frame from x 10.4 to 110.6 rounds to left 10 and right 111, width 101. The max
    // with 1 keeps a degenerate frame at least one pixel across.
    const int left = int(std::lround(r.left())), top = int(std::lround(r.top()));
    const int right = int(std::lround(r.right())), bottom = int(std::lround(r.bottom()));
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

QSize roundedSize(const QSizeF &s)
{
    // A 0.3 × 40.6 size becomes 1 × 41; neither dimension is ever zero.
    return QSize(std::max(1, int(std::lround(s.width()))), std::max(1, int(std::lround(s.height()))));
}

// A corner button of the card: a symbol on the regular material, light or dark with the text.
CircleSymbolButton *cardButton(const QString &symbol, bool lightSymbol, QWidget *parent)
{
    auto *button = new CircleSymbolButton(parent);
    button->setCursor(Qt::ArrowCursor);
    // A white symbol goes on the dark material and a black one on the light material.
    button->setDarkMaterial(lightSymbol);
    button->setSymbol(symbol, lightSymbol ? QColor(Qt::white) : QColor(Qt::black));
    return button;
}

} // namespace

// ---- MovableHostingView ----

MovableHostingView::MovableHostingView(QWidget *rootView, QWidget *parent)
    : QWidget(parent)
    , m_rootView(rootView)
{
    // The host does not lay out its root view; it only parents it at the origin, and the card
    // sizes itself in layoutCard.
    rootView->setParent(this);
    rootView->move(0, 0);
}

bool MovableHostingView::beginWindowMove(const QPointF &globalPressPos)
{
    // A move needs a floating-panel window, a host that allows moves and a panel that is movable
    // by its background.
    auto *panel = qobject_cast<FloatingPanel *>(window());
    if (!panel || !mouseDownCanMoveWindow() || !panel->isMovableByWindowBackground())
        return false;
    // When the system move starts, no manual record is kept, so isMovingWindowByHand() stays false
    // and continueWindowMove does nothing.
    if (QWindow *handle = panel->windowHandle(); handle && handle->startSystemMove())
        return true;
    // Example: a press at (100, 100) with the window at (40, 50), followed by the pointer at (130,
    // 90), puts the window at (70, 40).
    m_manualMove = ManualMove{globalPressPos, panel->pos()};
    return true;
}

void MovableHostingView::continueWindowMove(const QPointF &globalPos)
{
    if (!m_manualMove)
        return;
    const QPointF delta = globalPos - m_manualMove->pressGlobal;
    window()->move(m_manualMove->windowStart + delta.toPoint());
}

void MovableHostingView::endWindowMove()
{
    // The window stays where the last continueWindowMove put it.
    m_manualMove.reset();
}

// ---- PinnedTranslationCardView ----

PinnedTranslationCardView::PinnedTranslationCardView(const PinnedTranslationSnapshot &snapshot,
                                                     const ScreenProvider &screens,
                                                     std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_snapshot(snapshot)
    , m_screens(screens)
    , m_onClose(std::move(onClose))
    , m_showsTranslation(snapshot.startsWithTranslation)
    , m_isExpanded(snapshot.isExpanded)
    , m_resizeButton(cardButton(kResizeSymbol, snapshot.prefersLightText, this))
    , m_closeButton(cardButton(kCloseSymbol, snapshot.prefersLightText, this))
{
    m_resizeButton->setToolTip(u"进入缩放模式"_s);
    connect(m_resizeButton, &QAbstractButton::clicked, this, &PinnedTranslationCardView::toggleResizeMode);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    // Sizes the card to its snapshot frame at scale 1 and places the buttons before the first
    // show.
    layoutCard();
}

QRectF PinnedTranslationCardView::cardFrame() const
{
    // The origin stays and only the size scales. Example: a 200 × 80 snapshot at width scale 1.5
    // and height scale 1 gives 300 × 80.
    const QRectF base = baseCardFrame();
    return QRectF(base.topLeft(),
                  QSizeF(base.width() * m_scale.widthScale, base.height() * m_scale.heightScale));
}

ResultTextInputs PinnedTranslationCardView::textInputs() const
{
    ResultTextInputs in;
    in.host = ResultTextInputs::Host::pinnedCard;
    in.sourceText = m_snapshot.sourceText;
    in.translatedText = m_snapshot.translatedText;
    in.sourceSegments = m_snapshot.sourceSegments;
    in.translatedSegments = m_snapshot.translatedSegments;
    in.showsTranslation = m_showsTranslation;
    // A card always lays out its text collapsed, whatever m_isExpanded holds.
    in.isExpanded = false;
    in.lightText = m_snapshot.prefersLightText;
    in.layoutSize = cardFrame().size();
    // The unscaled snapshot width: resizing a card never switches its layout.
    in.positionedTestWidth = baseCardFrame().width();
    return in;
}

bool PinnedTranslationCardView::usesPositionedLayout() const
{
    return ResultTextLayout::usesPositionedLayout(textInputs());
}

std::optional<PinnedResizeHandle> PinnedTranslationCardView::handleAt(const QPointF &pos) const
{
    if (!m_resizeMode)
        return std::nullopt;
    const QSizeF size = cardFrame().size();
    // Later handles lie above earlier ones where grips overlap on a tiny card.
    for (auto it = PinnedResize::allHandles.rbegin(); it != PinnedResize::allHandles.rend(); ++it) {
        const QPointF d = pos - PinnedResize::position(*it, size);
        // A point hits a handle when it lies within 14 of the handle's centre, half the 28-wide
        // hit area.
        if (std::hypot(d.x(), d.y()) <= PinnedResize::handleHitDiameter / 2)
            return *it;
    }
    return std::nullopt;
}

void PinnedTranslationCardView::toggleResizeMode()
{
    m_resizeMode = !m_resizeMode;
    m_resizeButton->setSymbol(m_resizeMode ? kDoneSymbol : kResizeSymbol);
    m_resizeButton->setToolTip(m_resizeMode ? u"完成缩放"_s : u"进入缩放模式"_s);
    // Leaving resize mode in the middle of a drag ends the drag first, so the scale state does not
    // keep that drag's start values.
    if (!m_resizeMode && m_draggedHandle) {
        m_draggedHandle.reset();
        resizeDragEnded();
    }
    update();
    // The movement sync turns background dragging off in resize mode and back on after it, so a
    // handle press cannot also drag the window.
    scheduleMovementSync();
    Q_EMIT resizeModeChanged();
}

void PinnedTranslationCardView::handleClick()
{
    if (m_resizeMode)
        return;
    // Identical texts leave nothing to flip to, so the click is ignored.
    if (m_snapshot.sourceText == m_snapshot.translatedText)
        return;
    m_showsTranslation = !m_showsTranslation;
    update();
    Q_EMIT showsTranslationChanged();
}

void PinnedTranslationCardView::resizeDragChanged(PinnedResizeHandle handle)
{
    // Scales and active handle are compared before and after the update, so a pointer move that
    // changes none of them skips the layout and the window sync.
    const auto before = std::make_tuple(m_scale.widthScale, m_scale.heightScale, m_scale.activeResizeHandle);
    m_scale.beginResizeIfNeeded(handle);
    // The pointer comes from the screen provider rather than the mouse event, in the global
    // coordinates updateScale takes.
    m_scale.updateScale(handle, baseCardFrame().size(), m_screens.mouseLocation());
    if (before != std::make_tuple(m_scale.widthScale, m_scale.heightScale, m_scale.activeResizeHandle))
        layoutCard();
}

void PinnedTranslationCardView::resizeDragEnded()
{
    m_scale.endResize();
    // The layout queues one last window sync carrying the scale state as it is after endResize.
    layoutCard();
}

void PinnedTranslationCardView::layoutCard()
{
    const QSizeF size = cardFrame().size();
    resize(roundedSize(size));
    // The close button sits 6 from the top-right corner and the resize button 6 further left.
    // Example: a card 300 wide puts the close button at x 276 and the resize button at 252.
    const int closeX = int(std::lround(size.width())) - kButtonPadding - CircleSymbolButton::diameter;
    m_closeButton->move(closeX, kButtonPadding);
    m_resizeButton->move(closeX - kButtonSpacing - CircleSymbolButton::diameter, kButtonPadding);
    update();
    // The window is not resized here but in a queued call that carries the size and handle read
    // now.
    scheduleWindowSizeSync();
    Q_EMIT scaleChanged();
}

MovableHostingView *PinnedTranslationCardView::host() const
{
    return qobject_cast<MovableHostingView *>(parentWidget());
}

void PinnedTranslationCardView::scheduleWindowSizeSync()
{
    const QSizeF size = cardFrame().size();
    const std::optional<PinnedResizeHandle> handle = m_scale.activeResizeHandle;
    QTimer::singleShot(0, this, [this, size, handle] {
        auto *panel = qobject_cast<FloatingPanel *>(window());
        // Does nothing while the card is its own top-level window rather than inside a panel.
        if (!panel || panel == static_cast<QWidget *>(this))
            return;
        const QRectF current = panel->frameRect();
        if (const auto next = m_windowSizeSync.update(current, size, handle)) {
            // WindowSizeSync works in global y-up coordinates, so its frame is converted to Qt's
            // before each edge is rounded. repaint() draws the resized window immediately instead
            // of waiting.
            panel->setGeometry(roundedEdges(QtScreenProvider::toQt(*next)));
            panel->repaint();
        }
    });
}

void PinnedTranslationCardView::scheduleMovementSync()
{
    const bool isResizeMode = m_resizeMode;
    QTimer::singleShot(0, this, [this, isResizeMode] {
        auto *panel = qobject_cast<FloatingPanel *>(window());
        if (!panel)
            return;
        // Both flags follow the resize mode captured when the call was queued, not the mode at run
        // time.
        panel->setMovableByWindowBackground(!isResizeMode);
        if (MovableHostingView *hosting = host())
            hosting->setAllowsWindowMove(!isResizeMode);
    });
}

void PinnedTranslationCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Painting uses the unrounded scaled size rather than rect(), so it matches the layout's
    // figures exactly.
    const QRectF card(QPointF(0, 0), cardFrame().size());
    const bool dark = m_snapshot.prefersLightText;
    // A card lies over the very lines it translates and is moved anywhere: nothing beneath
    // may show through. A compositor would show them sharp (nothing blurs behind a window
    // here), and a picture of the screen taken at opening is stale wherever the card goes
    // (a new one would hold the card itself), so the material lies on an opaque base.
    p.fillRect(card, Materials::opaqueBase(dark));
    Materials::fillRect(p, card, Materials::Material::ultraThin, dark);
    ResultTextLayout::paintTextLayer(p, card, m_textLayer.layer(card.size(), textInputs(), p.device()));

    if (m_resizeMode) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(SelectionOutline::strokeColor(), 1.5));
        p.setBrush(SelectionOutline::fillColor());
        // The drawn handles are 14 across, half the 28 used for hit testing, so a grab succeeds a
        // little outside the visible dot.
        const double r = PinnedResize::handleDiameter / 2;
        for (PinnedResizeHandle handle : PinnedResize::allHandles)
            p.drawEllipse(PinnedResize::position(handle, card.size()), r, r);
    }
}

void PinnedTranslationCardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window opened at the snapshot's frame; make it match the card exactly.
    scheduleWindowSizeSync();
    // Also applies the current mode's movability now that a window exists.
    scheduleMovementSync();
}

void PinnedTranslationCardView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignored events pass on to the parent widget.
        event->ignore();
        return;
    }
    // Every left press is recorded. A press on a handle starts the drag at once, so the first
    // scale change happens before any move.
    m_press = Press{event->globalPosition()};
    if (auto handle = handleAt(event->position())) {
        m_draggedHandle = handle;
        resizeDragChanged(*handle);
    }
}

void PinnedTranslationCardView::mouseMoveEvent(QMouseEvent *event)
{
    // Drops moves without the left button or without a recorded press.
    if (!(event->buttons() & Qt::LeftButton) || !m_press)
        return;
    // During a handle drag, every move goes to the resize and the window never moves.
    if (m_draggedHandle) {
        resizeDragChanged(*m_draggedHandle);
        return;
    }
    MovableHostingView *hosting = host();
    if (hosting && hosting->isMovingWindowByHand()) {
        hosting->continueWindowMove(event->globalPosition());
        return;
    }
    // The press counts as a click until the pointer's Manhattan distance from it reaches the
    // start-drag distance. Example: with a distance of 10, a move of (6, 5) starts a window move
    // and (4, 5) does not.
    if (!m_press->moved
        && (event->globalPosition() - m_press->globalPos).manhattanLength()
            >= QApplication::startDragDistance()) {
        m_press->moved = true;
        // When the window manager moves the window, no manual move is recorded. Later moves then
        // fall through every branch, because moved is already set.
        if (hosting && hosting->beginWindowMove(m_press->globalPos))
            hosting->continueWindowMove(event->globalPosition());
    }
}

void PinnedTranslationCardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_press)
        return;
    // Copying and clearing the press first means every return below leaves no press behind.
    const Press press = *m_press;
    m_press.reset();
    if (m_draggedHandle) {
        m_draggedHandle.reset();
        resizeDragEnded();
        return;
    }
    if (MovableHostingView *hosting = host(); hosting && hosting->isMovingWindowByHand()) {
        hosting->endWindowMove();
        return;
    }
    // A click counts only if the press never moved past the drag distance and the release is still
    // inside the card.
    if (!press.moved && rect().contains(event->position().toPoint()))
        handleClick();
}
