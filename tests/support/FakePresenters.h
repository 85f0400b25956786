/*
 * Three presenter fakes that record each call instead of showing anything, so a test can check
 * what the workflow asked for. The selection fake keeps the handlers it was given, so a test can
 * call them to stand for the user picking a region or cancelling. The result fake logs each
 * present, prepare and dismiss, and works out a default frame from the selection. The pinned fake
 * stores every snapshot it is handed.
 */
#pragma once

// Recording stand-ins for the overlays the workflow presents, shared by the tests that
// make a workflow.

#include "core/PinnedTranslationSnapshot.h"
#include "workflow/OverlayPresenters.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <utility>

class FakeSelectionOverlay : public SelectionOverlayPresenter
{
public:
    void present(std::function<void(QRectF)> onSelection, std::function<void()> onCancel) override
    {
        ++presentCount;
        // Each present replaces the earlier handlers, so only those from the latest call can be
        // fired.
        selectionHandler = std::move(onSelection);
        cancelHandler = std::move(onCancel);
    }
    void forceDismiss() override { ++forceDismissCount; }
    int presentCount = 0;
    int forceDismissCount = 0;
    std::function<void(QRectF)> selectionHandler;
    std::function<void()> cancelHandler;
};

class FakeResultOverlay : public ResultOverlayPresenter
{
public:
    void present(const QRectF &around, const QString &sourceText) override
    {
        presented.append({around, sourceText});
    }
    void prepare(const QRectF &around) override { prepared.append(around); }
    void dismiss() override { ++dismissCount; }
    QRectF defaultResultFrame(const QRectF &selectionRect, const QString &,
                              bool usesPositionedLayout) const override
    {
        lastFrameRequest = {selectionRect, usesPositionedLayout};
        // The positioned layout keeps the selection as it is; otherwise the frame grows, e.g.
        // (10,10 100×50) becomes (4,6 120×62).
        return usesPositionedLayout ? selectionRect : selectionRect.adjusted(-6, -4, 14, 8);
    }
    QList<std::pair<QRectF, QString>> presented;
    QList<QRectF> prepared;
    int dismissCount = 0;
    // Mutable because defaultResultFrame is const yet notes each request.
    mutable std::pair<QRectF, bool> lastFrameRequest;
};

class FakePinnedResults : public PinnedResultPresenter
{
public:
    void present(const PinnedTranslationSnapshot &snapshot) override { snapshots.append(snapshot); }
    QList<PinnedTranslationSnapshot> snapshots;
};
