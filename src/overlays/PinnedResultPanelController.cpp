/*
 * Keeps the open pinned cards in a list, oldest first. Each card is a floating panel that holds
 * one card view inside a movable hosting view. present() evicts the oldest card when the list is
 * full, builds the new window and appends its entry. A card's close button calls close() with the
 * card's identifier; close() removes the entry and passes the panel to release() for hiding and
 * deferred deletion. The destructor deletes the panels still listed.
 */
#include "overlays/PinnedResultPanelController.h"

#include "overlays/FloatingPanel.h"
#include "overlays/PinnedTranslationCardView.h"

#include <QPointer>
#include <QVBoxLayout>

PinnedResultPanelController::PinnedResultPanelController(const ScreenProvider &screens,
                                                         DisplayServer &display, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_display(display)
{
}

PinnedResultPanelController::~PinnedResultPanelController()
{
    for (const PinnedPanelEntry &entry : std::as_const(m_panels))
        delete entry.panel;
}

void PinnedResultPanelController::present(const PinnedTranslationSnapshot &snapshot)
{
    // With ten cards open, presenting an eleventh first removes entry 0, so the count never
    // exceeds maximumPinnedCount.
    if (m_panels.size() >= maximumPinnedCount)
        release(m_panels.takeFirst());

    auto *panel = new FloatingPanel(snapshot.frame, FloatingPanel::Level::floating, m_display);
    panel->setMovableByWindowBackground(true);

    // Each card gets a fresh identifier, captured by value in its callback, so the callback still
    // finds its own entry after evictions shift the indices.
    const QUuid id = QUuid::createUuid();
    // The close action must not keep the controller alive, nor reach a dead one.
    QPointer<PinnedResultPanelController> controller(this);
    auto *card = new PinnedTranslationCardView(snapshot, m_screens, [controller, id] {
        if (controller)
            controller->close(id);
    });
    // The hosting view reparents the card to itself, and the layout reparents the hosting view to
    // the panel, so deleting the panel frees all three.
    auto *hosting = new MovableHostingView(card);
    hosting->setAllowsWindowMove(true);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(hosting);

    panel->makeKeyAndOrderFront();
    m_panels.append({id, panel});
}

void PinnedResultPanelController::close(const QUuid &id)
{
    for (qsizetype i = 0; i < m_panels.size(); ++i) {
        if (m_panels.at(i).id == id) {
            // takeAt drops the entry before release, so a second close() with the same identifier
            // finds nothing and does nothing.
            release(m_panels.takeAt(i));
            return;
        }
    }
}

PinnedTranslationCardView *PinnedResultPanelController::cardView(const QUuid &id) const
{
    for (const PinnedPanelEntry &entry : m_panels) {
        if (entry.id == id)
            return entry.panel->findChild<PinnedTranslationCardView *>();
    }
    return nullptr;
}

void PinnedResultPanelController::release(const PinnedPanelEntry &entry)
{
    entry.panel->orderOut();
    // The close button that asked for this still runs inside the panel's event handling.
    entry.panel->deleteLater();
}
