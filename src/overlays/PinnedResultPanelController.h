#pragma once

#include "core/PinnedTranslationSnapshot.h"
#include "workflow/OverlayPresenters.h"

#include <QList>
#include <QObject>
#include <QUuid>

class DisplayServer;
class FloatingPanel;
class ScreenProvider;
class PinnedTranslationCardView;

// One open card: its identifier (the key for closing it) and its window, which the entry owns.
struct PinnedPanelEntry {
    QUuid id;
    FloatingPanel *panel = nullptr;
};

// Opens and closes the pinned cards. At most `maximumPinnedCount` are open; opening one
// more first hides and releases the oldest. Cards close only by their own close button or by
// eviction; they outlive the overlays and end with the process. Main thread only.
class PinnedResultPanelController : public QObject, public PinnedResultPresenter
{
    Q_OBJECT
public:
    static constexpr int maximumPinnedCount = 10;

    // screens: where a resize drag reads the pointer; display: their windows' desktops.
    PinnedResultPanelController(const ScreenProvider &screens, DisplayServer &display,
                                QObject *parent = nullptr);
    ~PinnedResultPanelController() override;

    void present(const PinnedTranslationSnapshot &snapshot) override;
    // Hides and releases the card; an unknown identifier is ignored.
    void close(const QUuid &id);

    // Oldest first.
    const QList<PinnedPanelEntry> &panels() const { return m_panels; }
    PinnedTranslationCardView *cardView(const QUuid &id) const;

private:
    void release(const PinnedPanelEntry &entry);

    const ScreenProvider &m_screens;
    DisplayServer &m_display;
    QList<PinnedPanelEntry> m_panels;
};
