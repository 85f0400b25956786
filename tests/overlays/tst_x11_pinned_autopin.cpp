// Automatic pinning end to end on a real X server: a translation arriving while the result
// overlay is open opens a card at the overlay's card frame, the overlay closes, and the card
// stays and still answers the pointer.
#include "overlays/FloatingPanel.h"
#include "overlays/PinnedResultPanelController.h"
#include "overlays/PinnedTranslationCardView.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/Clock.h"
#include "platform/DisplayServer.h"
#include "platform/ScreenGeometry.h"
#include "settings_store/SettingsStore.h"
#include "support/StagedWorkflow.h"
#include "workflow/AppWorkflow.h"

#include "support/Fakes.h"
#include "support/TestServices.h"

#include <QPointer>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The published state a finished recognition leaves behind, set directly.
bool xdo(const QStringList &args)
{
    // Runs xdotool to the end and returns false on a 5-second timeout, a crash or a nonzero exit,
    // so callers can wrap it in QVERIFY.
    QProcess process;
    process.start(u"xdotool"_s, args);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool clickAt(const QPoint &p)
{
    // Moves and clicks button 1 in a single xdotool run, at global screen pixels such as those
    // from mapToGlobal.
    return xdo({u"mousemove"_s, QString::number(p.x()), QString::number(p.y()), u"click"_s, u"1"_s});
}

} // namespace

class TestX11PinnedAutopin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void autoPinnedCardOutlivesTheOverlay()
    {
        // Without xdotool the test stops here with a clear message instead of failing later at a
        // click.
        QVERIFY2(xdo({u"version"_s}), "xdotool must be installed");
        TestServices fakes;
        fakes.settings().setBoolean(SettingsKeys::autoPinResultAfterTranslation, true);

        FakeSelectionOverlay &selection = fakes.selection;
        QtScreenProvider screens;
        X11DisplayServer display;
        // The real pinned controller goes into the services, so the workflow pins onto real
        // windows instead of the fake.
        PinnedResultPanelController pinned(screens, display);
        AppWorkflow::Services services = fakes.services();
        services.screens = &screens;
        services.display = &display;
        services.pinnedResultController = &pinned;
        WorkflowWithResultOverlay<StagedWorkflow> served(services);
        StagedWorkflow &workflow = served.workflow;
        TranslationResultPanelController &result = served.resultOverlay;

        const QRectF selectionRect(300, 400, 240, 90);
        const QList<OverlayTextSegment> lines{
            OverlayTextSegment(u"Two lines"_s, QRectF(0.05, 0.1, 0.9, 0.35)),
            OverlayTextSegment(u"of text"_s, QRectF(0.05, 0.55, 0.9, 0.35))};
        workflow.setSourceText(u"Two lines\nof text"_s);
        workflow.setSourceSegments(lines);
        workflow.setLastSelectionRect(selectionRect);
        workflow.setPrefersLightResultText(true);
        // The overlay is opened before any translation arrives, so the success below finds it
        // open.
        result.present(selectionRect, workflow.sourceText());
        // The overlay may be deleted when it closes, and a null pointer then counts as closed.
        QPointer<FloatingPanel> overlay = result.overlayPanel();
        QVERIFY(overlay);
        QVERIFY(QTest::qWaitForWindowExposed(overlay));

        // The two segment texts reach the card joined by a newline, as the check on the snapshot
        // text shows.
        workflow.handleSegmentTranslationSuccess(
            {OverlayTextSegment(u"两行"_s, lines[0].rect), OverlayTextSegment(u"文字"_s, lines[1].rect)});

        // Pinning happens within the success call and is checked without waiting, while the
        // overlay's closing is polled.
        QCOMPARE(pinned.panels().size(), 1);
        QTRY_VERIFY(!overlay || !overlay->isVisible());
        QCOMPARE(selection.forceDismissCount, 1);

        FloatingPanel *panel = pinned.panels().first().panel;
        PinnedTranslationCardView *card = pinned.cardView(pinned.panels().first().id);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // The card opens at the overlay's default card frame for this selection and text.
        QCOMPARE(panel->frameRect(), result.defaultResultFrame(selectionRect, workflow.sourceText(), true));
        QCOMPARE(card->snapshot().translatedText, u"两行\n文字"_s);
        QVERIFY(card->snapshot().prefersLightText);
        QVERIFY(card->showsTranslation());
        QVERIFY(card->usesPositionedLayout());

        // Still alive after the overlay has gone: it flips and closes.
        QTest::qWait(100);
        // After the overlay has gone, the card is still shown.
        QVERIFY(panel->isVisible());
        // A click on the card body, 10 px above its bottom edge at the centre, flips it away from
        // the translation.
        QVERIFY(clickAt(card->mapToGlobal(QPoint(card->width() / 2, card->height() - 10))));
        QTRY_VERIFY(!card->showsTranslation());
        // Watches the panel so that its deletion after the close can be seen.
        QPointer<FloatingPanel> watched = panel;
        QVERIFY(clickAt(card->closeButton()->mapToGlobal(card->closeButton()->rect().center())));
        // The controller drops the entry, and the panel object goes away possibly later, so both
        // checks poll.
        QTRY_VERIFY(pinned.panels().isEmpty());
        QTRY_VERIFY(!watched);
    }
};

QTEST_MAIN(TestX11PinnedAutopin)
#include "tst_x11_pinned_autopin.moc"
