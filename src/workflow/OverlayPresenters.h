#pragma once

#include <QRectF>
#include <QString>

#include <functional>

struct PinnedTranslationSnapshot;

// What the workflow asks of the overlays. The overlay controllers implement these; tests
// hand the workflow recording stand-ins.

// The full-screen selection overlay.
class SelectionOverlayPresenter
{
public:
    virtual ~SelectionOverlayPresenter() = default;
    // Calls onSelection once with the rectangle in global screen coordinates, or
    // onCancel once; either may come after present() has returned.
    virtual void present(std::function<void(QRectF)> onSelection, std::function<void()> onCancel) = 0;
    // Closes without calling either callback; harmless when closed.
    virtual void forceDismiss() = 0;
};

// The full-screen result overlay.
class ResultOverlayPresenter
{
public:
    virtual ~ResultOverlayPresenter() = default;
    // Closes any open result overlay and opens one over the screen of `around`.
    virtual void present(const QRectF &around, const QString &sourceText) = 0;
    // Gets a window ready over the screen of `around` while the selection is captured and
    // read, so that the present() that may follow only has to paint. Shows nothing.
    virtual void prepare(const QRectF &around) { Q_UNUSED(around); }
    virtual void dismiss() = 0;
    // The card frame for a selection, global screen coordinates.
    virtual QRectF defaultResultFrame(const QRectF &selectionRect, const QString &sourceText,
                                      bool usesPositionedLayout) const = 0;
};

// The pinned cards.
class PinnedResultPresenter
{
public:
    virtual ~PinnedResultPresenter() = default;
    virtual void present(const PinnedTranslationSnapshot &snapshot) = 0;
};
