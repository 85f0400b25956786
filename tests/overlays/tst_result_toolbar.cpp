// The accessories beside the result card: the toolbar's buttons and what they do, the
// engine badge, and the outline's handle dots.
#include "support/DeepSeekStub.h"
#include "support/FakeLocalEngine.h"
#include "support/Fakes.h"
#include "support/ManualClock.h"
#include "support/StagedWorkflow.h"
#include "support/TestServices.h"

#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "overlays/PinnedTranslationCardView.h"
#include "overlays/ResultOverlayToolbar.h"
#include "overlays/TranslationOverlayView.h"
#include "overlays/TranslationResultPanelController.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Screen geometry handed to every overlay; openView also resizes the view to the same 1440 x 900,
// so view coordinates and screen coordinates coincide.
const QRectF screenFrame(0, 0, 1440, 900);
// The one language pair used throughout: every staged request carries it, and the system engine's
// session log and the view's configuration are compared against it.
const LocalTranslation::Configuration enToZh{u"en"_s, u"zh-Hans"_s};

} // namespace

// Drives a real TranslationOverlayView over a StagedWorkflow whose services are fakes. DeepSeek
// calls go through a real DeepSeekTranslator to a local stub server, and time moves only when
// m_clock is advanced.
class tst_ResultToolbar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_fakes;
    // Shared by the translator, the workflow services and the view, so one advance() moves time
    // for all of them at once.
    ManualClock m_clock;
    std::unique_ptr<DeepSeekStub> m_deepSeek;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<DeepSeekTranslator> m_translator;
    std::unique_ptr<StagedWorkflow> m_workflow;
    std::unique_ptr<TranslationOverlayView> m_view;

    StagedWorkflow &wf() { return *m_workflow; }
    // Valid only after openView has created m_view; before that it dereferences a null pointer.
    ResultOverlayToolbar &toolbar() { return *m_view->actionToolbar(); }

    // Only stages state on the workflow: text, one segment, a request with enToZh, and which
    // provider counts as shown. Nothing is translated until an overlay opens and reacts to this
    // state.
    void stageSelection(const QString &text, TranslationProvider provider)
    {
        wf().setSourceText(text);
        wf().setSourceSegments({OverlayTextSegment(text, QRectF(0.05, 0.1, 0.9, 0.8))});
        wf().setTranslationRequest(TranslationRequest{text, enToZh});
        wf().setActiveResultProvider(provider);
    }

    // A finished result of `provider`, published and cached as its engine's success would.
    void publishResult(TranslationProvider provider, const QString &text)
    {
        // The provider is set first so that handleTranslationSuccess files the text under that
        // provider rather than the one shown before.
        wf().setActiveResultProvider(provider);
        wf().handleTranslationSuccess(text);
    }

    TranslationOverlayView &openView(const QRectF &selection = QRectF(100, 500, 300, 80))
    {
        // The card frame is computed the way the app does it, from the fake screens, the selection
        // and the staged source text, so the card lands where a real one would.
        const QRectF card = TranslationResultPanelController::defaultFrame(m_fakes->screens, selection,
                                                                           wf().sourceText(), false);
        // The dismiss callback forwards to the workflow, so dismissals can be counted on the fakes
        // (m_fakes->result.dismissCount).
        m_view = std::make_unique<TranslationOverlayView>(wf(), m_clock, screenFrame, selection, card,
                                                          [this] { wf().dismissTransientOverlays(); });
        m_view->resize(1440, 900);
        m_view->show();
        return *m_view;
    }

    // An on-device result shown, as the overlay opened for the system engine leaves it.
    TranslationOverlayView &openWithLocalResult()
    {
        // Staging with the system engine makes opening the view start an on-device translation of
        // "Hello". The fake engine answers it with the expected text waited for below.
        stageSelection(u"Hello"_s, TranslationProvider::apple);
        TranslationOverlayView &view = openView();
        // QTRY_COMPARE returns from the enclosing function when it fails, which a function
        // returning a reference cannot do, so the check runs inside a void lambda.
        [&] { QTRY_COMPARE(wf().translatedText(), u"译:Hello"_s); }();
        return view;
    }

private Q_SLOTS:
    // Each test gets fresh fakes, stub server and workflow. The saved key means a DeepSeek key is
    // present by default, so the switch button shows unless a test clears it.
    void init()
    {
        m_fakes = std::make_unique<TestServices>();
        m_fakes->keyStore.saveKey(u"sk-test"_s);
        m_deepSeek = std::make_unique<DeepSeekStub>();
        m_network = std::make_unique<QNetworkAccessManager>();
        // The translator points at the stub's base URL, so every DeepSeek request lands in
        // m_deepSeek->requests() and can be held or answered from its queue.
        m_translator = std::make_unique<DeepSeekTranslator>(m_clock, m_network.get(), m_deepSeek->baseUrl());
        AppWorkflow::Services services = m_fakes->services();
        services.deepSeekTranslator = m_translator.get();
        services.clock = &m_clock;
        m_workflow = std::make_unique<StagedWorkflow>(services);
    }

    void cleanup()
    {
        // The view holds references to the workflow and the clock, so it goes first. Posted
        // deferred deletes are flushed before the workflow is destroyed, so no deleteLater'd
        // object outlives what it refers to.
        m_view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_workflow.reset();
        // The translator was given m_network.get() and the stub's URL, so it is destroyed before
        // the network manager and the stub.
        m_translator.reset();
        m_network.reset();
        m_deepSeek.reset();
        m_fakes.reset();
    }

    // An open overlay with nothing changing draws nothing: the toolbar, brought up to
    // date at each paint, must not ask for the next one.
    void idleOverlayStopsPainting()
    {
        // The key is also placed directly in the fake secret items under the store's account, on
        // top of the saveKey made in init.
        m_fakes->secrets.items.insert(DeepSeekKeyStore::account, u"sk-test"_s);
        TranslationOverlayView &view = openWithLocalResult();
        QVERIFY(view.showsActionToolbar());
        // The badge's window and the flip block end, and with them every pending repaint.
        m_clock.advance(1220ms);
        QTRY_VERIFY(!view.providerBadge()->isVisible());
        QTest::qWait(100);

        // Counts paint events reaching the view. Returning false lets each paint through
        // unchanged.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        view.installEventFilter(&counter);
        QTest::qWait(400);
        view.removeEventFilter(&counter);
        // One stray paint is tolerated. A toolbar that kept scheduling repaints would show many in
        // 400 ms.
        QVERIFY2(counter.paints <= 1, qPrintable(QString::number(counter.paints)));
    }

    void toolbarHeightFollowsTheStoredKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<TranslationProvider>("shown");
        QTest::addColumn<int>("height");
        QTest::newRow("no key") << QString() << TranslationProvider::apple << 54;
        // Whitespace alone counts as no key: the toolbar stays at the short height with no switch
        // button.
        QTest::newRow("blank key") << u" \n\t"_s << TranslationProvider::apple << 54;
        QTest::newRow("key, system shown") << u"sk-1"_s << TranslationProvider::apple << 78;
        QTest::newRow("key, DeepSeek shown") << u"sk-1"_s << TranslationProvider::deepseek << 78;
    }

    void toolbarHeightFollowsTheStoredKey()
    {
        QFETCH(QString, key);
        QFETCH(TranslationProvider, shown);
        QFETCH(int, height);
        m_fakes->keyStore.saveKey(key);
        stageSelection(u"Hello"_s, shown);
        TranslationOverlayView &view = openView();
        QTRY_VERIFY(toolbar().isVisible());
        // 78 with the switch button and 54 without, as the next check ties the height to the
        // button's visibility.
        QCOMPARE(toolbar().size(), QSize(30, height));
        QCOMPARE(toolbar().switchButton()->isVisible(), height == 78);
        // The toolbar's geometry must agree with where the view says it centres the toolbar.
        QCOMPARE(QRectF(toolbar().geometry()).center(), view.actionToolbarCenter());
        for (CircleSymbolButton *button : {toolbar().expandButton(), toolbar().pinButton()}) {
            QVERIFY(button->isVisible());
            QCOMPARE(button->size(), QSize(18, 18));
            QVERIFY(button->toolTip().isEmpty());
        }
        // A key saved while the overlay is open counts at once.
        m_fakes->keyStore.saveKey(height == 78 ? QString() : u"sk-2"_s);
        QCOMPARE(toolbar().height(), height == 78 ? 54 : 78);
    }

    void noToolbarForBlankText()
    {
        // Whitespace-only source text gives no toolbar at all. The short wait lets any deferred
        // layout run before the check.
        stageSelection(u" \n "_s, TranslationProvider::deepseek);
        openView();
        QTest::qWait(20);
        QVERIFY(!toolbar().isVisible());
    }

    void buttonsShowTheirSymbolsAndHelp()
    {
        TranslationOverlayView &view = openWithLocalResult();
        CircleSymbolButton *switcher = toolbar().switchButton();
        QCOMPARE(switcher->symbol(), u"arrow.triangle.2.circlepath"_s);
        // With the system result shown, the switch icon takes the system engine's accent colour
        // and its tooltip offers the DeepSeek result. Both flip after the DeepSeek result is
        // published below.
        QCOMPARE(switcher->symbolColor(), ProviderLook::accentColor(TranslationProvider::apple));
        QCOMPARE(switcher->toolTip(), u"查看 DeepSeek 结果"_s);
        QCOMPARE(toolbar().pinButton()->symbol(), u"pin.fill"_s);
        QCOMPARE(toolbar().expandButton()->symbol(), u"arrow.up.left.and.arrow.down.right"_s);
        // The expand button toggles the view and swaps its symbol between the two arrow forms; a
        // second click returns to compact.
        QTest::mouseClick(toolbar().expandButton(), Qt::LeftButton);
        QVERIFY(view.isExpanded());
        QCOMPARE(toolbar().expandButton()->symbol(), u"arrow.down.right.and.arrow.up.left"_s);
        QTest::mouseClick(toolbar().expandButton(), Qt::LeftButton);
        QVERIFY(!view.isExpanded());

        publishResult(TranslationProvider::deepseek, u"DS 你好"_s);
        QCOMPARE(switcher->toolTip(), u"查看系统翻译结果"_s);
        QCOMPARE(switcher->symbolColor(), ProviderLook::accentColor(TranslationProvider::deepseek));
    }

    void badgeNamesTheShownEngine_data()
    {
        QTest::addColumn<TranslationProvider>("provider");
        QTest::addColumn<bool>("lightText");
        QTest::addColumn<QString>("help");
        QTest::newRow("system, dark text") << TranslationProvider::apple << false << u"当前显示：系统翻译"_s;
        QTest::newRow("DeepSeek, light text")
            << TranslationProvider::deepseek << true << u"当前显示：DeepSeek"_s;
    }

    void badgeNamesTheShownEngine()
    {
        QFETCH(TranslationProvider, provider);
        QFETCH(bool, lightText);
        QFETCH(QString, help);
        // A standalone badge, so its pixels can be read without the rest of the overlay.
        ProviderBadge badge;
        badge.setLook(provider, lightText);
        QCOMPARE(badge.toolTip(), help);
        QCOMPARE(badge.size(), badge.sizeHint());
        const QImage image = badge.grab().toImage();
        // The accent dot sits 8 pt in from the left, on the vertical middle.
        const QColor dot = image.pixelColor(12, image.height() / 2);
        const QColor accent = ProviderLook::accentColor(provider);
        QVERIFY2(qAbs(dot.red() - accent.red()) < 8 && qAbs(dot.blue() - accent.blue()) < 8,
                 qPrintable(dot.name()));
        // The label is drawn in white or black as the result text is, on a material that
        // is neither.
        int darkest = 255, lightest = 0;
        // Scans from x = 22 to width − 8, which keeps out the dot sampled at x = 12 and the right
        // edge. Only the label and the material behind it are left.
        for (int x = 22; x < image.width() - 8; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                darkest = std::min(darkest, image.pixelColor(x, y).lightness());
                lightest = std::max(lightest, image.pixelColor(x, y).lightness());
            }
        }
        // Dark text must reach a lightness below 60. Light text must not, and must reach above
        // 230, so it cannot be a mid grey on either material.
        QCOMPARE(darkest < 60, !lightText);
        if (lightText)
            QVERIFY(lightest > 230);
    }

    void switchingToACachedResultMakesNoRequest()
    {
        TranslationOverlayView &view = openWithLocalResult();
        // After this both engines hold a cached result. The switch back to the system result
        // succeeds from cache, and the clock advance lets the badge time out before clicking.
        publishResult(TranslationProvider::deepseek, u"DS 你好"_s);
        QVERIFY(wf().switchToCachedResult(TranslationProvider::apple));
        m_clock.advance(1220ms);
        QVERIFY(!view.showsProviderBadge());
        QTRY_VERIFY(!m_view->providerBadge()->isVisible());
        // Counted here so the end of the test can show that neither click reached the on-device
        // engine.
        const int translatedBefore = int(m_fakes->engine.log->translated.size());

        QTest::mouseClick(toolbar().switchButton(), Qt::LeftButton);
        QCOMPARE(wf().activeResultProvider(), TranslationProvider::deepseek);
        QCOMPARE(wf().translatedText(), u"DS 你好"_s);
        QVERIFY(!view.pendingAppleTranslation());
        // Showing DeepSeek clears the view's system-engine configuration. Switching back restores
        // enToZh below without marking a translation as pending.
        QVERIFY(!view.configuration());
        QVERIFY(view.showsProviderBadge());
        QVERIFY(m_view->providerBadge()->isVisible());
        QCOMPARE(m_view->providerBadge()->toolTip(), u"当前显示：DeepSeek"_s);
        QVERIFY(toolbar().switchButton()->isEnabled());

        QTest::mouseClick(toolbar().switchButton(), Qt::LeftButton);
        QCOMPARE(wf().activeResultProvider(), TranslationProvider::apple);
        QCOMPARE(wf().translatedText(), u"译:Hello"_s);
        QCOMPARE(view.configuration(), std::optional(enToZh));
        QVERIFY(!view.pendingAppleTranslation());
        QTest::qWait(50);
        QCOMPARE(m_fakes->engine.log->translated.size(), translatedBefore);
        // Both directions were served from cache: the local engine's count is unchanged and the
        // stub saw no request.
        QVERIFY(m_deepSeek->requests().isEmpty());
    }

    void switchWithoutACacheWaitsForTheOutcome_data()
    {
        QTest::addColumn<TranslationProvider>("to");
        QTest::addColumn<bool>("fails");
        QTest::newRow("DeepSeek answers") << TranslationProvider::deepseek << false;
        QTest::newRow("DeepSeek fails") << TranslationProvider::deepseek << true;
        QTest::newRow("system answers") << TranslationProvider::apple << false;
        QTest::newRow("system fails") << TranslationProvider::apple << true;
    }

    void switchWithoutACacheWaitsForTheOutcome()
    {
        QFETCH(TranslationProvider, to);
        QFETCH(bool, fails);
        // The row names the target engine, and the other one supplies the result already shown. So
        // `from` is cached and `to` has nothing cached.
        const TranslationProvider from = ProviderLook::alternate(to);
        stageSelection(u"Hello"_s, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        publishResult(from, u"先前的结果"_s);
        // Both engines keep their answer until the test has looked at the switch in flight.
        m_deepSeek->enqueue(fails ? StubReply::error(500, u"服务出错"_s).held()
                                  : StubReply::chat(u"DS 你好"_s).held());
        m_fakes->engine.holdsAnswers = true;
        m_fakes->engine.failTranslateCall = fails ? 0 : -1;
        CircleSymbolButton *switcher = toolbar().switchButton();

        QTest::mouseClick(switcher, Qt::LeftButton);
        // The click starts a fetch rather than a cache swap: the switch is in flight, the button
        // is disabled and spinning, and the view marks a system translation pending only when the
        // target is the system engine.
        QCOMPARE(wf().providerSwitchInFlight(), std::optional(to));
        QVERIFY(!switcher->isEnabled());
        QVERIFY(switcher->isSpinning());
        QVERIFY(switcher->isAnimating());
        QVERIFY(view.showsProviderBadge());
        QCOMPARE(view.pendingAppleTranslation(), to == TranslationProvider::apple);
        QVERIFY(!view.configuration());

        // Once the new engine starts, the badge names it and the icon comes back, still
        // disabled, in that engine's colour.
        QTRY_COMPARE(wf().activeResultProvider(), to);
        QVERIFY(!switcher->isSpinning());
        QVERIFY(!switcher->isAnimating());
        QVERIFY(!switcher->isEnabled());
        QCOMPARE(switcher->symbolColor(), ProviderLook::accentColor(to));
        QCOMPARE(m_view->providerBadge()->toolTip(), ProviderLook::label(to));
        // Clicking the still-disabled button leaves the same switch in flight and starts nothing
        // new; the request count of one below confirms it.
        QTest::mouseClick(switcher, Qt::LeftButton);
        QCOMPARE(wf().providerSwitchInFlight(), std::optional(to));

        // Releases exactly the engine the switch went to. The other engine's reply was never asked
        // for.
        if (to == TranslationProvider::deepseek) {
            QTRY_COMPARE(m_deepSeek->heldCount(), 1);
            m_deepSeek->releaseHeld();
        } else {
            QTRY_VERIFY(m_fakes->engine.isHolding());
            m_fakes->engine.releaseHeld();
        }
        QTRY_VERIFY(switcher->isEnabled());
        QVERIFY(!wf().providerSwitchInFlight());
        if (to == TranslationProvider::deepseek) {
            QCOMPARE(m_deepSeek->requests().size(), 1);
            QCOMPARE(m_fakes->engine.log->translated.size(), 0);
        } else {
            QCOMPARE(view.configuration(), std::optional(enToZh));
            QCOMPARE(m_fakes->engine.log->translated, QStringList{u"Hello"_s});
            QVERIFY(m_deepSeek->requests().isEmpty());
        }
        // A failed switch leaves no translated text: ("", "DS 你好", "译:Hello") for fail, DeepSeek
        // and system. Pinning is enabled only when text arrived.
        QCOMPARE(wf().translatedText(),
                 fails                                     ? QString()
                     : to == TranslationProvider::deepseek ? u"DS 你好"_s
                                                           : u"译:Hello"_s);
        QCOMPARE(toolbar().pinButton()->isEnabled(), !fails);
        // A failure keeps the other engine's result reachable without a request.
        if (fails) {
            // After a failure the button is enabled again, and one click returns to the cached
            // result of `from` with the provider restored.
            QTest::mouseClick(switcher, Qt::LeftButton);
            QCOMPARE(wf().translatedText(), u"先前的结果"_s);
            QCOMPARE(wf().activeResultProvider(), from);
        }
    }

    void rearmWithAnEqualConfigurationTranslatesAgain()
    {
        // The first local translation fails, so the overlay opens with enToZh configured but no
        // result.
        m_fakes->engine.failTranslateCall = 0;
        stageSelection(u"Hello"_s, TranslationProvider::apple);
        TranslationOverlayView &view = openView();
        QTRY_COMPARE(wf().translationStatus(), u"翻译失败"_s);
        QCOMPARE(view.configuration(), std::optional(enToZh));
        // DeepSeek marked as shown, its request lost: the system engine has no cache either.
        wf().setActiveResultProvider(TranslationProvider::deepseek);

        // Neither engine has a cached result, so the switch re-arms the system engine. The view
        // first clears its configuration, then sets the same enToZh again, and the log shows a
        // second session and a second "Hello".
        QTest::mouseClick(toolbar().switchButton(), Qt::LeftButton);
        QVERIFY(view.pendingAppleTranslation());
        QVERIFY(!view.configuration());
        QTRY_COMPARE(wf().translatedText(), u"译:Hello"_s);
        QCOMPARE(m_fakes->engine.log->sessions, (QList{enToZh, enToZh}));
        QCOMPARE(m_fakes->engine.log->translated, (QStringList{u"Hello"_s, u"Hello"_s}));
    }

    void switchToTheSystemEngineWithoutARequestTranslatesNothing()
    {
        stageSelection(u"Hello"_s, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        // With no request there is nothing to translate: no session starts and the switch stays in
        // flight, which spinnerStopsWhileHidden relies on.
        wf().setTranslationRequest(std::nullopt);
        QTest::mouseClick(toolbar().switchButton(), Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(!view.configuration());
        QVERIFY(m_fakes->engine.log->sessions.isEmpty());
        QCOMPARE(wf().providerSwitchInFlight(), std::optional(TranslationProvider::apple));
    }

    void spinnerStopsWhileHidden()
    {
        stageSelection(u"Hello"_s, TranslationProvider::deepseek);
        openView();
        wf().setTranslationRequest(std::nullopt); // the switch to the system engine never ends
        QTest::mouseClick(toolbar().switchButton(), Qt::LeftButton);
        CircleSymbolButton *switcher = toolbar().switchButton();
        QVERIFY(switcher->isAnimating());
        // Hiding stops the spinner's animation while the switch is still in flight, and showing
        // the view resumes it.
        m_view->hide();
        QVERIFY(!switcher->isAnimating());
        m_view->show();
        QVERIFY(switcher->isAnimating());
    }

    void pinTakesTheActiveFrame_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("compact") << false;
        QTest::newRow("expanded") << true;
    }

    void pinTakesTheActiveFrame()
    {
        QFETCH(bool, expanded);
        TranslationOverlayView &view = openWithLocalResult();
        // The compact frame is taken before any click, so the expanded row can show that expanding
        // changed the active frame.
        const QRectF compact = view.activeFrame();
        if (expanded)
            QTest::mouseClick(toolbar().expandButton(), Qt::LeftButton);
        const QRectF shown = view.activeFrame();
        QCOMPARE(shown == compact, !expanded);
        QTest::mouseClick(toolbar().pinButton(), Qt::LeftButton);
        QCOMPARE(m_fakes->pinned.snapshots.size(), 1);
        // The pinned card takes the frame shown at click time, expanded or not, yet isExpanded is
        // always false in the snapshot. The click also dismisses the overlay once.
        QCOMPARE(m_fakes->pinned.snapshots[0].frame, shown);
        QCOMPARE(m_fakes->pinned.snapshots[0].translatedText, u"译:Hello"_s);
        QVERIFY(m_fakes->pinned.snapshots[0].startsWithTranslation);
        QVERIFY(!m_fakes->pinned.snapshots[0].isExpanded);
        QCOMPARE(m_fakes->result.dismissCount, 1);
    }

    void pinIsDisabledWhileTheTranslationIsBlank()
    {
        stageSelection(u"Hello"_s, TranslationProvider::deepseek);
        openView();
        // Whitespace-only translation leaves the toolbar up but the pin disabled. A click neither
        // pins nor dismisses, and real text enables pin again at once.
        wf().setTranslatedText(u" \n"_s);
        QTRY_VERIFY(toolbar().isVisible());
        QVERIFY(!toolbar().pinButton()->isEnabled());
        QTest::mouseClick(toolbar().pinButton(), Qt::LeftButton);
        QVERIFY(m_fakes->pinned.snapshots.isEmpty());
        QCOMPARE(m_fakes->result.dismissCount, 0);
        wf().setTranslatedText(u"你好"_s);
        QVERIFY(toolbar().pinButton()->isEnabled());
    }

    void clicksOnTheAccessoriesDoNotDismiss()
    {
        stageSelection(u"Hello"_s, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        wf().setTranslatedText(u"你好"_s);
        QTRY_VERIFY(m_view->providerBadge()->isVisible());
        // Between two buttons, and on the badge.
        QTest::mouseClick(&toolbar(), Qt::LeftButton, {}, QPoint(15, 6 + 18 + 3));
        QTest::mouseClick(m_view->providerBadge(), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(m_fakes->result.dismissCount, 0);
        QVERIFY(view.showsTranslation());
    }

    void handlePointsSitInsideTheFrame_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QList<QPointF>>("points");
        // Dots sit at 1 and extent − 1 on each axis and at the midpoint (150, 40) between, eight
        // in all: corners, then top and bottom middles and side middles.
        QTest::newRow("300 x 80") << QSizeF(300, 80)
                                  << QList<QPointF>{{1, 1},    {150, 1}, {299, 1},  {1, 40},
                                                    {299, 40}, {1, 79},  {150, 79}, {299, 79}};
        // On a 2 x 2 frame, 1, the midpoint and extent − 1 all equal 1, so all eight dots collapse
        // onto (1, 1) and stay inside the frame.
        QTest::newRow("2 x 2") << QSizeF(2, 2) << QList<QPointF>{{1, 1}, {1, 1}, {1, 1}, {1, 1},
                                                                 {1, 1}, {1, 1}, {1, 1}, {1, 1}};
    }

    void handlePointsSitInsideTheFrame()
    {
        QFETCH(QSizeF, size);
        QFETCH(QList<QPointF>, points);
        QCOMPARE(SelectionOutline::handlePoints(size.width(), size.height()), points);
    }

    void outlineIsDrawnOnTheCardEdge()
    {
        stageSelection(u"Hello"_s, TranslationProvider::deepseek);
        TranslationOverlayView &view = openView();
        const QRect card = view.cardRectInView().toRect();
        const QImage frame = view.grab().toImage();
        // The line at the middle of the top edge between two dots, and a dot's fill.
        const QColor line = frame.pixelColor(card.left() + card.width() / 4, card.top());
        QCOMPARE(line.rgb(), SelectionOutline::strokeColor().rgb());
        const QColor dot = frame.pixelColor(card.left() + 1, card.top() + 1);
        QCOMPARE(dot.rgb(), SelectionOutline::fillColor().rgb());
    }

    // The same symbol is drawn at one size on the toolbar and on a pinned card.
    void circleIconsShareOneSymbolSize()
    {
        const QString symbol = u"arrow.up.left.and.arrow.down.right"_s;
        // Light material and a black symbol, matching the pinned card below, whose
        // prefersLightText is false.
        CircleSymbolButton toolbarButton;
        toolbarButton.setDarkMaterial(false);
        toolbarButton.setSymbol(symbol, Qt::black);
        toolbarButton.resize(toolbarButton.sizeHint());
        PinnedTranslationSnapshot snapshot;
        snapshot.sourceText = u"a"_s;
        snapshot.translatedText = u"b"_s;
        snapshot.frame = QRectF(0, 0, 260, 120);
        snapshot.prefersLightText = false;
        // The card's resize-mode button must carry the same symbol and size as the toolbar button
        // built above.
        PinnedTranslationCardView card(snapshot, m_fakes->screens, {});
        CircleSymbolButton &cardButton = *card.resizeModeButton();
        QCOMPARE(cardButton.symbol(), symbol);
        QCOMPARE(toolbarButton.size(), cardButton.size());

        // Same symbol, colour and material: the same pixels.
        const auto picture = [](QWidget &button) {
            QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Both buttons are rendered onto cleared transparent images of their own size, so only
            // their own drawing differs.
            button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage onToolbar = picture(toolbarButton);
        bool inked = false;
        // Checks that the symbol actually drew: at least one mostly opaque dark pixel. Two empty
        // images would otherwise compare equal.
        for (int y = 0; y < onToolbar.height() && !inked; ++y) {
            for (int x = 0; x < onToolbar.width() && !inked; ++x)
                inked = qAlpha(onToolbar.pixel(x, y)) > 128 && qGray(onToolbar.pixel(x, y)) < 128;
        }
        QVERIFY(inked);
        QCOMPARE(picture(cardButton), onToolbar);
    }
};

QTEST_MAIN(tst_ResultToolbar)
#include "tst_result_toolbar.moc"
