#pragma once

#include "core/PinnedResize.h"
#include "core/PinnedTranslationSnapshot.h"
#include "core/ResultTextLayout.h"
#include "overlays/OverlayControls.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ScreenProvider;

// The content view of a card's window. A press on the card's background may drag the window
// only while `allowsWindowMove` is on and the window is movable by its background; resize
// mode turns both off.
class MovableHostingView : public QWidget
{
    Q_OBJECT
public:
    explicit MovableHostingView(QWidget *rootView, QWidget *parent = nullptr);

    QWidget *rootView() const { return m_rootView; }
    bool allowsWindowMove() const { return m_allowsWindowMove; }
    void setAllowsWindowMove(bool allows) { m_allowsWindowMove = allows; }
    bool mouseDownCanMoveWindow() const { return m_allowsWindowMove; }

    // Starts dragging the window from a press at `globalPressPos` (Qt global coordinates).
    // A window manager that supports it moves the window itself; without one (a bare X
    // server) the window follows continueWindowMove(). False when moving is not allowed.
    bool beginWindowMove(const QPointF &globalPressPos);
    void continueWindowMove(const QPointF &globalPos);
    void endWindowMove();
    bool isMovingWindowByHand() const { return m_manualMove.has_value(); }

private:
    struct ManualMove {
        QPointF pressGlobal;
        QPoint windowStart;
    };
    QWidget *m_rootView;
    bool m_allowsWindowMove = true;
    std::optional<ManualMove> m_manualMove;
};

// One pinned result: the snapshot's text on a translucent card, flipped by a click, with a
// resize-mode button and a close button in the top-right corner and, in resize mode, four
// corner handles that scale the card.
class PinnedTranslationCardView : public QWidget
{
    Q_OBJECT
public:
    // screens: where a resize drag reads the pointer.
    PinnedTranslationCardView(const PinnedTranslationSnapshot &snapshot, const ScreenProvider &screens,
                              std::function<void()> onClose, QWidget *parent = nullptr);

    const PinnedTranslationSnapshot &snapshot() const { return m_snapshot; }
    bool showsTranslation() const { return m_showsTranslation; }
    bool isExpanded() const { return m_isExpanded; }
    bool resizeMode() const { return m_resizeMode; }
    double widthScale() const { return m_scale.widthScale; }
    double heightScale() const { return m_scale.heightScale; }
    const PinnedResize::ScaleState &scaleState() const { return m_scale; }
    QRectF baseCardFrame() const { return m_snapshot.frame; }
    QRectF cardFrame() const;
    bool usesPositionedLayout() const;
    ResultTextInputs textInputs() const;

    CircleSymbolButton *resizeModeButton() const { return m_resizeButton; }
    CircleSymbolButton *closeButton() const { return m_closeButton; }
    // The handle whose grip covers `pos` (view coordinates) while resize mode is on.
    std::optional<PinnedResizeHandle> handleAt(const QPointF &pos) const;

    void toggleResizeMode();
    // The click on the card: flips between translation and source unless resizing or the
    // two texts are the same. Never copies anything.
    void handleClick();
    // One change and the end of a handle's drag.
    void resizeDragChanged(PinnedResizeHandle handle);
    void resizeDragEnded();

Q_SIGNALS:
    void showsTranslationChanged();
    void resizeModeChanged();
    void scaleChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void layoutCard();
    MovableHostingView *host() const;
    // The two window bridges: both act in a queued call with the values of the update that
    // queued them, never while the view itself is being updated.
    void scheduleWindowSizeSync();
    void scheduleMovementSync();

    PinnedTranslationSnapshot m_snapshot;
    const ScreenProvider &m_screens;
    std::function<void()> m_onClose;
    bool m_showsTranslation;
    bool m_isExpanded;
    bool m_resizeMode = false;
    PinnedResize::ScaleState m_scale;
    PinnedResize::WindowSizeSync m_windowSizeSync;
    ResultTextLayout::TextLayerCache m_textLayer;

    CircleSymbolButton *m_resizeButton;
    CircleSymbolButton *m_closeButton;

    struct Press {
        QPointF globalPos;
        bool moved = false;
    };
    std::optional<Press> m_press;
    std::optional<PinnedResizeHandle> m_draggedHandle;
};
