// The result overlay: its view's reactions and on-device runs, the card's flip, the
// veil, and the panel controller's one panel and one Escape filter.
#include "support/FakeLocalEngine.h"
#include "support/Fakes.h"
#include "support/ManualClock.h"
#include "support/PaintCounting.h"
#include "support/StagedWorkflow.h"
#include "support/TestServices.h"

#include "core/ResultOverlayGeometry.h"
#include "overlays/FloatingPanel.h"
#include "overlays/ResultOverlayToolbar.h"
#include "overlays/TranslationOverlayView.h"
#include "overlays/TranslationResultPanelController.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The fake main screen's frame; openView sizes the view to it, and the frame and badge checks
// compare against it.
const QRectF screenFrame(0, 0, 1440, 900);
// The language pair every staged request uses, and the pair the fake engine's session log is
// compared with.
const LocalTranslation::Configuration enToZh{u"en"_s, u"zh-Hans"_s};

// Records each key it receives, so a test can see which keys the overlay's Escape filter lets
// through.
class KeyCounter : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// Stacks the lines down the selection in unit coordinates: line i starts at i/n and is 0.8/n high,
// so two lines start at y = 0 and 0.5, each 0.4 high.
QList<OverlayTextSegment> linesOf(const QStringList &texts)
{
    QList<OverlayTextSegment> lines;
    for (int i = 0; i < texts.size(); ++i)
        lines.append(
            OverlayTextSegment(texts[i], QRectF(0.05, i / double(texts.size()), 0.9, 0.8 / texts.size())));
    return lines;
}

} // namespace

class tst_ResultOverlay : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init, so each test gets its own settings, key store, engine log and pasteboard.
    std::unique_ptr<TestServices> m_fakes;
    // Advanced only by hand; the view's flip lock and badge window are timed by it, not by real
    // time.
    ManualClock m_clock;
    std::unique_ptr<StagedWorkflow> m_workflow;
    std::unique_ptr<TranslationOverlayView> m_view;
    // Counts calls of the dismissal callback that openView hands to the view.
    int m_dismissals = 0;

    StagedWorkflow &wf() { return *m_workflow; }

    // The state a recognised selection leaves, as the road publishes it.
    void stageSelection(const QStringList &lines, TranslationProvider provider = TranslationProvider::apple)
    {
        // The request text is the joined lines; a test may override the request after staging.
        const QString text = lines.join(u'\n');
        wf().setSourceText(text);
        wf().setSourceSegments(linesOf(lines));
        wf().setTranslationRequest(TranslationRequest{text, enToZh});
        wf().setActiveResultProvider(provider);
    }

    TranslationOverlayView &openView(const QRectF &selection = QRectF(100, 500, 300, 80))
    {
        // The card frame is the controller's default for this selection and text, so the view gets
        // the same card layout the controller computes.
        const QRectF card = TranslationResultPanelController::defaultFrame(m_fakes->screens, selection,
                                                                           wf().sourceText(), false);
        // Replaces any earlier view; its dismissal callback only counts calls.
        m_view = std::make_unique<TranslationOverlayView>(wf(), m_clock, screenFrame, selection, card,
                                                          [this] { ++m_dismissals; });
        m_view->resize(1440, 900);
        m_view->show();
        return *m_view;
    }

    void waitForTranslation()
    {
        // Waits for either end status, since some tests expect the run to fail.
        QTRY_VERIFY(wf().translationStatus() == u"翻译完成"_s || wf().translationStatus() == u"翻译失败"_s);
    }

private Q_SLOTS:
    // Each test gets a fresh workflow wired to the manual clock.
    void init()
    {
        m_fakes = std::make_unique<TestServices>();
        m_dismissals = 0;
        AppWorkflow::Services services = m_fakes->services();
        services.clock = &m_clock;
        m_workflow = std::make_unique<StagedWorkflow>(services);
    }

    void cleanup()
    {
        // The view goes first and deferred deletions are flushed before the workflow and fakes are
        // released, since the view holds a reference to the workflow.
        m_view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_workflow.reset();
        m_fakes.reset();
    }

    void appearanceArmsOnlyForTheOnDeviceEngine_data()
    {
        QTest::addColumn<TranslationProvider>("provider");
        QTest::newRow("apple") << TranslationProvider::apple;
        QTest::newRow("deepseek") << TranslationProvider::deepseek;
    }

    void appearanceArmsOnlyForTheOnDeviceEngine()
    {
        QFETCH(TranslationProvider, provider);
        stageSelection({u"Hello world"_s}, provider);
        TranslationOverlayView &view = openView();
        // With either provider the view opens on the translation side, with the flip locked and
        // the card compact.
        QVERIFY(view.showsTranslation());
        QVERIFY(!view.allowsToggle());
        QVERIFY(!view.isExpanded());
        // Only the apple provider arms an on-device run. With deepseek there is no configuration
        // and no pending run, and after 50 ms the engine has no session and the status is
        // unchanged.
        if (provider == TranslationProvider::deepseek) {
            QVERIFY(!view.configuration());
            QVERIFY(!view.pendingAppleTranslation());
            QTest::qWait(50);
            QVERIFY(m_fakes->engine.log->sessions.isEmpty());
            QCOMPARE(wf().translationStatus(), u"等待中"_s);
        } else {
            // With apple the view takes the request's language pair, and the engine opens exactly
            // one session for it.
            QCOMPARE(view.configuration(), std::optional(enToZh));
            waitForTranslation();
            QCOMPARE(m_fakes->engine.log->sessions, QList{enToZh});
        }
    }

    void oneLineTranslatesTheWholeRequestText()
    {
        stageSelection({u"Hello world"_s});
        // The request's own text goes to the engine, even if the workflow's text moved on.
        wf().setTranslationRequest(TranslationRequest{u"Hello world!"_s, enToZh});
        QSignalSpy started(&wf(), &AppWorkflow::translationStatusChanged);
        openView();
        waitForTranslation();
        QCOMPARE(m_fakes->engine.log->prepareCalls, 1);
        QCOMPARE(m_fakes->engine.log->translated, QStringList{u"Hello world!"_s});
        // The fake engine prefixes its output, so the result shows which text it was given.
        QCOMPARE(wf().translatedText(), u"译:Hello world!"_s);
        QCOMPARE(wf().translationStatus(), u"翻译完成"_s);
        QCOMPARE(wf().activeResultProvider(), TranslationProvider::apple);
        QCOMPARE(wf().translatedSegments().size(), 1);
        // A single line keeps its source segment's rectangle.
        QCOMPARE(wf().translatedSegments().first().rect, wf().sourceSegments().first().rect);
        QVERIFY(m_view->showsTranslation());
        QVERIFY(!m_view->pendingAppleTranslation());
        QVERIFY(started.count() >= 2); // "翻译中", then "翻译完成"
    }

    void protectedTermsTravelAsPlaceholders_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("whole text") << QStringList{u"Ask DeepSeek now"_s};
        QTest::newRow("line by line") << QStringList{u"Ask DeepSeek now"_s, u"or later"_s};
    }

    void protectedTermsTravelAsPlaceholders()
    {
        QFETCH(QStringList, lines);
        // The protected term is stored before the view opens and removed after the run.
        m_fakes->settings().setString(SettingsKeys::protectedTermsRaw, u"DeepSeek"_s);
        stageSelection(lines);
        openView();
        waitForTranslation();
        m_fakes->settings().remove(SettingsKeys::protectedTermsRaw);
        const QString sent = m_fakes->engine.log->translated.value(0);
        // The text sent holds a placeholder in place of the term, and the result has the term
        // restored.
        QVERIFY2(!sent.contains(u"DeepSeek"_s) && sent.contains(AppWorkflow::protectedTermPlaceholderPrefix),
                 qPrintable(sent));
        QVERIFY(wf().translatedText().startsWith(u"译:Ask DeepSeek now"_s));
    }

    void noLinesButARequestIsTheWholeTextCase()
    {
        // No segments, but a request: its text is sent once, whole.
        stageSelection({});
        wf().setTranslationRequest(TranslationRequest{u"text"_s, enToZh});
        openView();
        waitForTranslation();
        QCOMPARE(m_fakes->engine.log->translated, QStringList{u"text"_s});
    }

    void threeLinesTranslateOneAfterAnother()
    {
        // A 5 ms delay per call keeps the engine asynchronous while the log shows the lines in
        // order.
        m_fakes->engine.delay = 5ms;
        stageSelection({u"one"_s, u"two"_s, u"three"_s});
        openView();
        waitForTranslation();
        QCOMPARE(m_fakes->engine.log->translated, (QStringList{u"one"_s, u"two"_s, u"three"_s}));
        const auto lines = wf().translatedSegments();
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(lines[i].rect, wf().sourceSegments()[i].rect);
            // Each translated segment takes its source's rectangle but gets a new id.
            QVERIFY(lines[i].id != wf().sourceSegments()[i].id);
        }
        // The translated lines are joined with newlines, in source order.
        QCOMPARE(wf().translatedText(), u"译:one\n译:two\n译:three"_s);
    }

    void failuresReportTheFixedMessage_data()
    {
        QTest::addColumn<bool>("failPreparation");
        QTest::addColumn<int>("failCall");
        QTest::addColumn<int>("calls");
        // A failed preparation sends nothing; a failure on call index 1 comes after two calls, one
        // that succeeds and the one that fails.
        QTest::newRow("preparation") << true << -1 << 0;
        QTest::newRow("second of three lines") << false << 1 << 2;
    }

    void failuresReportTheFixedMessage()
    {
        QFETCH(bool, failPreparation);
        QFETCH(int, failCall);
        QFETCH(int, calls);
        m_fakes->engine.failPreparation = failPreparation;
        m_fakes->engine.failTranslateCall = failCall;
        stageSelection({u"one"_s, u"two"_s, u"three"_s});
        QSignalSpy segments(&wf(), &AppWorkflow::translatedSegmentsChanged);
        openView();
        waitForTranslation();
        QCOMPARE(wf().translationStatus(), u"翻译失败"_s);
        // The same fixed local failure message is reported whichever step failed.
        QCOMPARE(wf().lastErrorMessage(), AppWorkflow::localFailureMessage);
        QVERIFY(wf().translatedText().isEmpty());
        QVERIFY(wf().translatedSegments().isEmpty());
        // The one line that succeeded before the failure leaves no text or segment behind.
        QCOMPARE(m_fakes->engine.log->translated.size(), calls);
        QCOMPARE(segments.count(), 1); // only the clearing write
        QVERIFY(!m_view->pendingAppleTranslation());
    }

    void aRunWithoutArmingDoesNothing()
    {
        stageSelection({u"Hello"_s});
        TranslationOverlayView &view = openView();
        waitForTranslation();
        // A new configuration while nothing is armed starts a run that translates nothing.
        view.setPendingAppleTranslation(false);
        const int before = int(m_fakes->engine.log->translated.size());
        // The reversed pair is a new configuration; rearming and then clearing the pending flag
        // opens a session with nothing to translate.
        wf().setTranslationRequest(TranslationRequest{u"Hello"_s, {u"zh-Hans"_s, u"en"_s}});
        view.rearmLocalTranslation();
        view.setPendingAppleTranslation(false);
        // A second session opens for the new pair, and 20 ms later the count of translated texts
        // is still what it was.
        QTRY_COMPARE(m_fakes->engine.log->sessions.size(), 2);
        QTest::qWait(20);
        QCOMPARE(m_fakes->engine.log->translated.size(), before);
    }

    void rearmingWithTheSameConfigurationTranslatesAgain()
    {
        // Only call 0 fails, so the first run ends in failure and the rerun succeeds.
        m_fakes->engine.failTranslateCall = 0;
        stageSelection({u"Hello"_s});
        TranslationOverlayView &view = openView();
        waitForTranslation();
        QCOMPARE(wf().translationStatus(), u"翻译失败"_s);
        // Rearming clears the configuration and sets the pending flag; the same pair is then taken
        // again, and a second session translates the text.
        view.rearmLocalTranslation();
        QVERIFY(view.pendingAppleTranslation());
        QVERIFY(!view.configuration());
        QTRY_COMPARE(wf().translationStatus(), u"翻译完成"_s);
        QCOMPARE(view.configuration(), std::optional(enToZh));
        QCOMPARE(m_fakes->engine.log->sessions, (QList{enToZh, enToZh}));
        QCOMPARE(m_fakes->engine.log->translated, (QStringList{u"Hello"_s, u"Hello"_s}));
    }

    // A run whose overlay has gone has nobody to report to: neither the closing nor
    // what the engine answers later changes the workflow.
    void dismissingMidRunReportsNothingAndPublishesNothingLater()
    {
        // A 50 ms delay per line keeps the run in progress when the view is destroyed.
        m_fakes->engine.delay = 50ms;
        stageSelection({u"one"_s, u"two"_s});
        openView();
        QTRY_COMPARE(wf().translationStatus(), u"翻译中"_s);
        QSignalSpy translationStatus(&wf(), &AppWorkflow::translationStatusChanged);
        QSignalSpy lastError(&wf(), &AppWorkflow::lastErrorMessageChanged);
        QSignalSpy translated(&wf(), &AppWorkflow::translatedTextChanged);
        m_view.reset();
        // A new selection arrives, as it would in use, while the engine may still be answering.
        wf().setSourceText(u"next selection"_s);
        QTest::qWait(200);
        QCOMPARE(translationStatus.size(), 0);
        QCOMPARE(lastError.size(), 0);
        QCOMPARE(translated.size(), 0);
        // The status stays at the in-progress value it had when the view closed.
        QCOMPARE(wf().translationStatus(), u"翻译中"_s);
    }

    // Two new translations 200 ms apart: the flip opens 350 ms after the first, before
    // the second's own 350 ms are over, because the second's wait does not cancel the
    // first's.
    void newTranslationBlocksTheFlipFor350ms()
    {
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        // With deepseek, results arrive by writing translatedText directly, with no engine run.
        QVERIFY(!view.allowsToggle());
        const QPoint card = view.cardRectInView().center().toPoint();

        // A new translation locks the flip and shows the provider badge.
        wf().setTranslatedText(u"第一"_s);
        QVERIFY(!view.allowsToggle());
        QVERIFY(view.showsProviderBadge());
        // A click while blocked does nothing.
        QTest::mouseClick(&view, Qt::LeftButton, {}, card);
        QVERIFY(view.showsTranslation());

        // The second translation comes at 200 ms. 149 ms later, 349 ms after the first, the flip
        // is still locked; at 350 ms it opens, though only 150 ms of the second's wait have
        // passed.
        m_clock.advance(200ms);
        wf().setTranslatedText(u"第二"_s);
        m_clock.advance(149ms);
        // qWait(0) lets queued events run before the lock is checked.
        QTest::qWait(0);
        QVERIFY(!view.allowsToggle());
        m_clock.advance(1ms);
        QTRY_VERIFY(view.allowsToggle());
        QTest::mouseClick(&view, Qt::LeftButton, {}, card);
        QVERIFY(!view.showsTranslation());

        // The badge's window, renewed by the second translation, closes by itself.
        m_clock.advance(1049ms);
        // 150 + 1049 = 1199 ms after the second translation the badge is still on; one more ms
        // reaches 1200 and the flag drops.
        QVERIFY(view.showsProviderBadge());
        m_clock.advance(1ms);
        QVERIFY(!view.showsProviderBadge());
        // The badge widget hides some time after the flag drops, hence the extra 20 ms and the
        // retrying check.
        m_clock.advance(20ms);
        QTRY_VERIFY(!view.providerBadge()->isVisible());
    }

    // Writing the text already shown is no new translation: the card stays on the side
    // the user flipped to and the flip stays open.
    void sameTranslationAgainIsNoChange()
    {
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        wf().setTranslatedText(u"你好"_s);
        // 1200 ms lets both the 350 ms flip lock and the badge window run out.
        m_clock.advance(1200ms);
        QTRY_VERIFY(view.allowsToggle());
        QVERIFY(!view.showsProviderBadge());
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.cardRectInView().center().toPoint());
        QVERIFY(!view.showsTranslation());

        // The same text again neither resets the side, relocks the flip nor shows the badge.
        wf().setTranslatedText(u"你好"_s);
        QVERIFY(view.allowsToggle());
        QVERIFY(!view.showsTranslation());
        QVERIFY(!view.showsProviderBadge());
    }

    void blankTranslationLeavesTheViewAlone()
    {
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        wf().setTranslatedText(u"你好"_s);
        m_clock.advance(350ms);
        QTRY_VERIFY(view.allowsToggle());
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.cardRectInView().center().toPoint());
        QVERIFY(!view.showsTranslation());
        // Whitespace-only text is ignored: the side and the open flip stay as they were.
        wf().setTranslatedText(u"  \n"_s);
        QVERIFY(!view.showsTranslation());
        QVERIFY(view.allowsToggle());
    }

    void cardClickFlipsAndCopies_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<bool>("flips");
        QTest::newRow("translation") << u"你好"_s << true;
        QTest::newRow("same as source") << u"Hello"_s << false;
    }

    void cardClickFlipsAndCopies()
    {
        QFETCH(QString, translation);
        QFETCH(bool, flips);
        // In currentDisplay copy mode each flip copies the text the card then shows.
        m_fakes->settings().setString(SettingsKeys::copyMode, u"currentDisplay"_s);
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        wf().setTranslatedText(translation);
        m_clock.advance(350ms);
        QTRY_VERIFY(view.allowsToggle());
        // Drops any copies made before the first click.
        m_fakes->pasteboard.copies.clear();
        const QPoint card = view.cardRectInView().center().toPoint();
        QTest::mouseClick(&view, Qt::LeftButton, {}, card);
        QCOMPARE(view.showsTranslation(), !flips);
        // When the translation equals the source there is nothing to flip to, and nothing is
        // copied.
        if (!flips) {
            QVERIFY(m_fakes->pasteboard.copies.isEmpty());
            return;
        }
        // The first flip shows the source and copies it; the second flips back and copies the
        // translation.
        QCOMPARE(m_fakes->pasteboard.copies, QStringList{u"Hello"_s});
        QTest::mouseClick(&view, Qt::LeftButton, {}, card);
        QCOMPARE(m_fakes->pasteboard.copies, (QStringList{u"Hello"_s, u"你好"_s}));
        // Clicks on the card never dismiss the overlay.
        QCOMPARE(m_dismissals, 0);
    }

    void veilClickDismisses()
    {
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        // (5, 5) lies on the veil, outside the card.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(m_dismissals, 1);
        // A press on the card that ends on the veil is no tap on either.
        QTest::mousePress(&view, Qt::LeftButton, {}, view.cardRectInView().center().toPoint());
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(m_dismissals, 1);
    }

    void veilOpacityFollowsTheDimLevel_data()
    {
        QTest::addColumn<std::optional<int>>("level");
        QTest::addColumn<double>("opacity");
        // These match the result opacities of the dim-level table; absent and 0 both give the 0.14
        // fallback.
        QTest::newRow("absent") << std::optional<int>() << 0.14;
        QTest::newRow("1") << std::optional(1) << 0.08;
        QTest::newRow("5") << std::optional(5) << 0.22;
        QTest::newRow("0") << std::optional(0) << 0.14;
    }

    void veilOpacityFollowsTheDimLevel()
    {
        QFETCH(std::optional<int>, level);
        QFETCH(double, opacity);
        if (level)
            m_fakes->settings().setInteger(SettingsKeys::overlayDimLevel, *level);
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        const QImage frame = view.grab().toImage();
        const QColor veil = frame.pixelColor(5, 5);
        // The veil is black at the level's opacity; the 0.01 tolerance allows for 8-bit alpha.
        QCOMPARE(veil.red(), 0);
        QVERIFY2(qAbs(veil.alphaF() - opacity) < 0.01, qPrintable(QString::number(veil.alphaF())));
    }

    void layersFollowTheActiveFrame()
    {
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView(QRectF(100, 500, 300, 80));
        // Collapsed, the active frame is the default result frame.
        const QRectF compact = view.resultFrame();
        QCOMPARE(view.activeFrame(), compact);
        view.setExpanded(true);
        // Expanding widens the active frame to 460, and the badge moves with the frame.
        QCOMPARE(view.activeFrame().width(), 460.0);
        QCOMPARE(view.providerBadgeCenter(),
                 ResultOverlayGeometry::providerBadgeCenter(view.activeFrame(), screenFrame));
        // Two lines over a selection at least 180 wide are laid over the selection itself.
        stageSelection({u"one"_s, u"two"_s}, TranslationProvider::deepseek);
        // Collapsing with two lines over a 300-wide selection picks the positioned layout, whose
        // active frame is the selection itself.
        view.setExpanded(false);
        QVERIFY(view.usesPositionedLayout());
        QCOMPARE(view.activeFrame(), QRectF(100, 500, 300, 80));
        // In view coordinates the card sits at y = 900 - 500 - 80 = 320: the frame's y counts up
        // from the screen's bottom, the view's counts down from its top.
        QCOMPARE(view.cardRectInView(), QRectF(100, 320, 300, 80));
    }

    void toolbarFollowsTextAndKey()
    {
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        QVERIFY(view.showsActionToolbar());
        // The toolbar is 54 high without a stored key; saving a key raises it to 78 while the view
        // is open.
        QCOMPARE(view.actionToolbarHeight(), 54.0);
        m_fakes->keyStore.saveKey(u"sk-test"_s);
        QCOMPARE(view.actionToolbarHeight(), 78.0);
        // Blank source text hides the toolbar, and its height returns to 54.
        wf().setSourceText(u" \n "_s);
        QVERIFY(!view.showsActionToolbar());
        QCOMPARE(view.actionToolbarHeight(), 54.0);
    }

    // Once shown and settled the overlay paints nothing; a stored key, a dim level or a
    // workflow change made while it is open shows at once, and then it rests again.
    void idleOverlayPaintsNothingUntilSomethingChanges()
    {
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        PaintCounter counter;
        counter.watch({&view, view.providerBadge(), view.actionToolbar()});
        // Waits for the first paints before demanding rest.
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 10000);
        Metronome metronome;
        QVERIFY(metronome.restsWhileBeating(counter));

        m_fakes->keyStore.saveKey(u"sk-test"_s);
        // The stored key takes effect without reopening: the toolbar grows and its switch button
        // shows.
        QCOMPARE(view.actionToolbar()->height(), 78);
        QVERIFY(view.actionToolbar()->switchButton()->isVisibleTo(view.actionToolbar()));
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 10000);
        QVERIFY(metronome.restsWhileBeating(counter));

        m_fakes->settings().setInteger(SettingsKeys::overlayDimLevel, 5);
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 10000);
        // Level 5 gives a veil alpha of 0.22 in a fresh grab.
        QVERIFY(qAbs(view.grab().toImage().pixelColor(5, 5).alphaF() - 0.22) < 0.01);
        QVERIFY(metronome.restsWhileBeating(counter));

        // A provider switch in flight shows the badge, which needs a paint.
        wf().setProviderSwitchInFlight(TranslationProvider::apple);
        QVERIFY(view.providerBadge()->isVisibleTo(&view));
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 10000);
    }

    void badgeWhileSwitchInFlight()
    {
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        QVERIFY(!view.showsProviderBadge());
        wf().setProviderSwitchInFlight(TranslationProvider::deepseek);
        // A switch in flight shows the badge even though no translation has arrived.
        QVERIFY(view.showsProviderBadge());
    }

    // --- The panel controller ---

    void presentTwiceLeavesOnePanelAndOneFilter()
    {
        // Presenting twice must replace the panel and the key monitor, not add to them.
        TranslationResultPanelController controller(wf());
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        const auto panelsBefore = QApplication::topLevelWidgets().size();
        controller.present(QRectF(100, 500, 300, 80), u"Hello"_s);
        controller.present(QRectF(200, 400, 300, 80), u"Hello"_s);
        // Flushes the deferred deletion of the first panel, so the top-level count is exact.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(controller.overlayPanel());
        QVERIFY(controller.hasKeyMonitor());
        QCOMPARE(QApplication::topLevelWidgets().size(), panelsBefore + 1);
        // The overlay panel sits at the screen-saver level and covers the whole screen.
        QCOMPARE(controller.overlayPanel()->level(), FloatingPanel::Level::screenSaver);
        QCOMPARE(controller.overlayPanel()->frameRect(), screenFrame);
        // The second present's selection and frame are the ones in use.
        QCOMPARE(controller.overlayView()->selectionRect(), QRectF(200, 400, 300, 80));
        QCOMPARE(controller.overlayView()->resultFrame(),
                 TranslationResultPanelController::defaultFrame(m_fakes->screens, QRectF(200, 400, 300, 80),
                                                                u"Hello"_s, false));

        controller.dismiss();
        QVERIFY(!controller.overlayPanel());
        // Dismissing drops both the panel and the Escape monitor; the widget itself goes once
        // deferred deletions run.
        QVERIFY(!controller.hasKeyMonitor());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QApplication::topLevelWidgets().size(), panelsBefore);
    }

    // The panel made while the selection is read is the one that opens, unseen until then;
    // one made for another screen is dropped, and so is one that never opens.
    void preparedPanelIsTheOneThatOpens_data()
    {
        QTest::addColumn<QRectF>("prepared");
        QTest::addColumn<bool>("reused");
        QTest::newRow("same screen") << QRectF(300, 300, 200, 60) << true;
        // (1600, 300) lies on the second screen added below, so a panel prepared there is not
        // reused for a selection on the main screen.
        QTest::newRow("other screen") << QRectF(1600, 300, 200, 60) << false;
    }
    void preparedPanelIsTheOneThatOpens()
    {
        QFETCH(QRectF, prepared);
        QFETCH(bool, reused);
        // A second screen placed right of the 1440-wide main one.
        const QRectF second(1440, 0, 1280, 800);
        m_fakes->screens.list.append({second, second, u"second"_s});
        TranslationResultPanelController controller(wf());
        stageSelection({u"Hello"_s}, TranslationProvider::deepseek);
        const auto panelsBefore = QApplication::topLevelWidgets().size();

        controller.prepare(prepared);
        QPointer<FloatingPanel> made = controller.preparedPanel();
        QVERIFY(made);
        // A prepared panel stays hidden and is not yet the overlay panel.
        QVERIFY(!made->isVisible());
        QVERIFY(!controller.overlayPanel());
        controller.prepare(prepared); // again for the same screen: the same panel
        QCOMPARE(controller.preparedPanel(), made.data());

        controller.present(QRectF(100, 500, 300, 80), u"Hello"_s);
        // present uses up the prepared panel: reused on the same screen, destroyed otherwise, as
        // the QPointer shows.
        QVERIFY(!controller.preparedPanel());
        QCOMPARE(controller.overlayPanel() == made, reused);
        QCOMPARE(bool(made), reused);
        QVERIFY(controller.overlayPanel()->isVisible());
        QCOMPARE(controller.overlayPanel()->frameRect(), screenFrame);
        QCOMPARE(controller.overlayView()->parentWidget(), controller.overlayPanel());

        controller.dismiss();
        controller.prepare(prepared);
        made = controller.preparedPanel();
        // Dismissing while a panel is only prepared destroys that panel.
        controller.dismiss();
        QVERIFY(!made);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QApplication::topLevelWidgets().size(), panelsBefore);
    }

    void escapeDismissesThroughTheWorkflowAndIsSwallowed()
    {
        // The controller serves a workflow that knows it, as in the application.
        AppWorkflow::Services services = m_fakes->services();
        services.clock = &m_clock;
        // The controller belongs to this workflow, so Escape's dismissal reaches the fake
        // selection service, which counts it in forceDismissCount.
        WorkflowWithResultOverlay served(services);
        TranslationResultPanelController &controller = served.resultOverlay;

        KeyCounter bystander;
        bystander.show();
        controller.present(QRectF(100, 500, 300, 80), u"Hello"_s);
        QVERIFY(controller.overlayPanel());
        // Keys go to another widget while the overlay is open: A passes through, while Escape is
        // consumed and closes the overlay.
        QTest::keyClick(&bystander, Qt::Key_A);
        QCOMPARE(bystander.keys, QList<int>{Qt::Key_A}); // other keys pass on
        QVERIFY(controller.overlayPanel());
        QTest::keyClick(&bystander, Qt::Key_Escape);
        QVERIFY(!controller.overlayPanel());
        QVERIFY(!controller.hasKeyMonitor());
        // Escape reaches the forced dismissal once, and the bystander never sees that Escape.
        QCOMPARE(m_fakes->selection.forceDismissCount, 1);
        QCOMPARE(bystander.keys, QList<int>{Qt::Key_A});
        // Once closed, Escape is an ordinary key again.
        QTest::keyClick(&bystander, Qt::Key_Escape);
        QCOMPARE(bystander.keys, (QList<int>{Qt::Key_A, Qt::Key_Escape}));
        QCOMPARE(m_fakes->selection.forceDismissCount, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void veilClickClosesThePanel()
    {
        AppWorkflow::Services services = m_fakes->services();
        services.clock = &m_clock;
        WorkflowWithResultOverlay served(services);
        TranslationResultPanelController &controller = served.resultOverlay;
        controller.present(QRectF(100, 500, 300, 80), u"Hello"_s);
        QTest::mouseClick(controller.overlayView(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!controller.overlayPanel());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void noScreenShowsNothing()
    {
        // With no screens, present shows nothing and installs no monitor, yet a default frame is
        // still computed: (10, 10, 200, 40) gives (12, 12, 220, 58).
        m_fakes->screens.list.clear();
        TranslationResultPanelController controller(wf());
        controller.present(QRectF(100, 500, 300, 80), u"Hello"_s);
        QVERIFY(!controller.overlayPanel());
        QVERIFY(!controller.hasKeyMonitor());
        QCOMPARE(controller.defaultResultFrame(QRectF(10, 10, 200, 40), u"x"_s, false),
                 QRectF(12, 12, 220, 58));
    }

    void offPrimaryScreenSelectionUsesMainScreen()
    {
        TranslationResultPanelController controller(wf());
        // x = -900 is on no listed screen, so the overlay opens on the main screen's frame.
        controller.present(QRectF(-900, 100, 300, 80), u"Hello"_s);
        QVERIFY(controller.overlayPanel());
        QCOMPARE(controller.overlayView()->screenFrame(), screenFrame);
        controller.dismiss();
    }

    // Without a compositor the overlay paints the screen beneath: the selection overlay's
    // picture when the capture confirmed it, else one taken now. With one the screen shows
    // through the veil, but the card still draws its blur from a picture: the original
    // text must not show sharp under the translation.
    void screenBeneathWithoutACompositor_data()
    {
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("shown"); // the colour under the veil
        QTest::addColumn<QString>("underCard"); // the colour blurred under the card
        QTest::addColumn<int>("grabs");
        // With a compositor nothing is painted under the veil, but one grab feeds the card's blur.
        // A kept picture that the capture confirmed serves both without a grab. With nothing kept,
        // the screen is grabbed once.
        QTest::newRow("compositor") << true << false << u"none"_s << u"red"_s << 1;
        QTest::newRow("kept picture") << false << true << u"blue"_s << u"blue"_s << 0;
        QTest::newRow("nothing kept: grabbed") << false << false << u"red"_s << u"red"_s << 1;
    }
    void screenBeneathWithoutACompositor()
    {
        QFETCH(bool, compositor);
        QFETCH(bool, kept);
        QFETCH(QString, shown);
        QFETCH(QString, underCard);
        QFETCH(int, grabs);
        FakeDisplayServer &display = m_fakes->display;
        // The live screen is red, so red means a fresh grab and blue means the kept picture.
        QImage red(screenFrame.size().toSize(), QImage::Format_RGB32);
        red.fill(Qt::red);
        display.screenPicture = QPixmap::fromImage(red);
        if (kept) {
            QImage blue(red.size(), QImage::Format_RGB32);
            blue.fill(Qt::blue);
            // A blue picture is remembered, and a 40 by 40 patch of it is compared with an
            // identical capture at the same place.
            display.rememberScreenPicture(screenFrame, QPixmap::fromImage(blue));
            display.compareScreenPictureWithCapture(QRect(100, 100, 40, 40), blue.copy(100, 100, 40, 40),
                                                    screenFrame);
        }
        display.compositor = compositor;

        TranslationResultPanelController controller(wf());
        controller.present(QRectF(100, 500, 300, 80), u"Hello"_s);
        QCOMPARE(display.grabs.size(), grabs);
        const QColor pixel = controller.overlayView()->grab().toImage().pixelColor(5, 5);
        // The pixel is named by which of red and blue is stronger; equal channels read as none.
        const QString seen = pixel.red() > pixel.blue() ? u"red"_s
            : pixel.blue() > pixel.red()                ? u"blue"_s
                                                        : u"none"_s;
        QCOMPARE(seen, shown);
        // Inside the card, clear of its outline and text.
        const QRectF card = controller.overlayView()->cardRectInView();
        const QColor inCard = controller.overlayView()->grab().toImage().pixelColor(
            (card.topLeft() + QPointF(card.width() * 0.9, card.height() * 0.85)).toPoint());
        QCOMPARE(inCard.red() > inCard.blue()       ? u"red"_s
                     : inCard.blue() > inCard.red() ? u"blue"_s
                                                    : u"none"_s,
                 underCard);
        controller.dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(tst_ResultOverlay)
#include "tst_result_overlay.moc"
