// The engine switch on a real X server: a selection translated by the local engine (a
// loopback stand-in) opens the real result overlay; real clicks on its toolbar switch to
// DeepSeek (a loopback stand-in, asked once), back to the cached on-device result (asked
// nothing), enlarge the card and pin it at the enlarged frame.
#include "support/CaptureFakes.h"
#include "support/DeepSeekStub.h"
#include "support/Fakes.h"
#include "support/LocalEngineStub.h"
#include "support/TestServices.h"

#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "overlays/ResultOverlayToolbar.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/Clock.h"
#include "platform/DisplayServer.h"
#include "platform/OllamaEngine.h"
#include "platform/ScreenGeometry.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"
#include "workflow/TranslationResourceChecker.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProxyStyle>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString source = u"Open the door"_s;
const QString onDevice = u"译:Open the door"_s;
const QString online = u"请把门打开"_s;

bool tipShows(const QString &text)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QTipLabel") == 0 && widget->isVisible())
            return static_cast<QLabel *>(widget)->text() == text;
    }
    return false;
}

// Tips that come up as soon as the pointer rests: the test is about what the tip says,
// not about Qt's pause before showing it.
class PromptTipStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 10;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A workflow with its real result overlay on the real screens, translating through the
// local engine's own client and the DeepSeek client, both aimed at loopback stand-ins.
// The first selection's text is `source`, and a DeepSeek key is stored.
struct SwitchRig {
    explicit SwitchRig(const QUrl &deepSeekUrl)
        : translator(fakes.clock, &network, deepSeekUrl)
    {
        fakes.settings().setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        fakes.keyStore.saveKey(u"sk-loopback"_s);
        fakes.recognizer.observations = {FakeTextRecognizer::line(source, QRectF(0.05, 0.2, 0.9, 0.6))};
        AppWorkflow::Services services = fakes.services();
        services.screens = &screens;
        services.display = &display;
        services.localEngine = &engine;
        services.resourceChecker = &checker;
        services.deepSeekTranslator = &translator;
        served.emplace(services);
    }

    AppWorkflow &workflow() { return served->workflow; }
    TranslationResultPanelController &results() { return served->resultOverlay; }

    TestServices fakes;
    QtScreenProvider screens;
    X11DisplayServer display;
    LocalTranslation::OllamaEngine engine{fakes.clock};
    QNetworkAccessManager network;
    DeepSeekTranslator translator;
    TranslationResourceChecker checker{engine, fakes.settings()};
    std::optional<WorkflowWithResultOverlay<AppWorkflow>> served;
};

} // namespace

class tst_X11EngineSwitch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalEngineStub> m_local;
    std::unique_ptr<DeepSeekStub> m_deepSeek;

    void xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.start(u"xdotool"_s, arguments);
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 10000);
        QCOMPARE(process.exitCode(), 0);
    }

    static QStringList moveTo(QWidget *widget)
    {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        return {u"mousemove"_s, QString::number(at.x()), QString::number(at.y())};
    }

    void click(QWidget *widget) { xdotool(moveTo(widget) << u"click"_s << u"1"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setStyle(new PromptTipStyle);
        m_local = std::make_unique<LocalEngineStub>();
        m_local->setModels({LocalTranslation::OllamaEngine::defaultModel()});
        m_local->setChatReply([](const QString &text, const QString &) { return u"译:"_s + text; });
        // The engine reads the address when it is made, which is below.
        qputenv("OLLAMA_HOST", m_local->hostSetting());
        m_deepSeek = std::make_unique<DeepSeekStub>();
    }

    void switchBackAndForthThenExpandAndPin()
    {
        SwitchRig rig(m_deepSeek->baseUrl());
        FakeAlertPresenter &alerts = rig.fakes.alerts;
        FakePinnedResults &pinned = rig.fakes.pinned;
        AppWorkflow &workflow = rig.workflow();
        TranslationResultPanelController &results = rig.results();

        // On-device first: the overlay's own task asks the local engine.
        const QRectF selected(300, 420, 420, 60);
        QVERIFY(waitForTask(workflow.processSelection(selected), 20000));
        QTRY_VERIFY_WITH_TIMEOUT(results.overlayPanel(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(results.overlayPanel()));
        QTRY_COMPARE_WITH_TIMEOUT(workflow.translatedText(), onDevice, 10000);
        QCOMPARE(workflow.activeResultProvider(), TranslationProvider::apple);
        QCOMPARE(m_local->requests(u"/api/chat"_s).size(), 1);
        TranslationOverlayView *view = results.overlayView();
        QVERIFY(view);
        ResultOverlayToolbar *toolbar = view->actionToolbar();
        QTRY_VERIFY(toolbar->isVisible());
        QCOMPARE(toolbar->height(), 78);

        // Hovering the switch tells where it leads.
        xdotool(moveTo(toolbar->switchButton()));
        QTRY_VERIFY_WITH_TIMEOUT(tipShows(u"查看 DeepSeek 结果"_s), 5000);

        // To DeepSeek: nothing cached, so one request.
        m_deepSeek->enqueue(StubReply::chat(online).held());
        click(toolbar->switchButton());
        QTRY_VERIFY(workflow.providerSwitchInFlight() == TranslationProvider::deepseek);
        QVERIFY(!toolbar->switchButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_deepSeek->heldCount(), 1, 10000);
        m_deepSeek->releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(workflow.translatedText(), online, 10000);
        QCOMPARE(workflow.activeResultProvider(), TranslationProvider::deepseek);
        QCOMPARE(m_deepSeek->requests().size(), 1);
        QVERIFY(view->providerBadge()->isVisible());
        QCOMPARE(view->providerBadge()->toolTip(), u"当前显示：DeepSeek"_s);
        QTRY_VERIFY(toolbar->switchButton()->isEnabled());
        QVERIFY(alerts.alerts.isEmpty());

        // Back to the on-device result: cached, so nobody is asked.
        click(toolbar->switchButton());
        QTRY_COMPARE(workflow.translatedText(), onDevice);
        QCOMPARE(workflow.activeResultProvider(), TranslationProvider::apple);
        QTest::qWait(200);
        QCOMPARE(m_deepSeek->requests().size(), 1);
        QCOMPARE(m_local->requests(u"/api/chat"_s).size(), 1);
        QCOMPARE(workflow.translatedText(), onDevice);

        // Enlarge, and the toolbar follows the card.
        const QRect before = toolbar->geometry();
        click(toolbar->expandButton());
        QTRY_VERIFY(view->isExpanded());
        QVERIFY(toolbar->geometry() != before);
        const QRectF enlarged = view->activeFrame();
        QVERIFY(enlarged.width() > selected.width());

        // Pin: the card opens at the enlarged frame and the overlay closes.
        click(toolbar->pinButton());
        QTRY_COMPARE(pinned.snapshots.size(), 1);
        QCOMPARE(pinned.snapshots[0].frame, enlarged);
        QCOMPARE(pinned.snapshots[0].translatedText, onDevice);
        QVERIFY(!pinned.snapshots[0].isExpanded);
        QTRY_VERIFY(!results.overlayPanel());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The switch button works while the first translation is still under way. When the
    // engine the user left answers after the one switched to, its answer belongs to it:
    // a translation is kept for a switch back, a failure is dropped, and neither changes
    // the shown text, the badge or the clipboard, nor raises an alert.
    void aLateAnswerOfTheEngineLeftBelongsToIt_data()
    {
        QTest::addColumn<TranslationProvider>("first");
        QTest::addColumn<bool>("lateFails");
        QTest::newRow("on-device held, switch to DeepSeek") << TranslationProvider::apple << false;
        QTest::newRow("on-device held and failing, switch to DeepSeek") << TranslationProvider::apple << true;
        QTest::newRow("DeepSeek held, switch to on-device") << TranslationProvider::deepseek << false;
        QTest::newRow("DeepSeek held and failing, switch to on-device")
            << TranslationProvider::deepseek << true;
    }

    void aLateAnswerOfTheEngineLeftBelongsToIt()
    {
        QFETCH(TranslationProvider, first);
        QFETCH(bool, lateFails);
        const TranslationProvider second = ProviderLook::alternate(first);
        const QString firstText = first == TranslationProvider::apple ? onDevice : online;
        const QString secondText = second == TranslationProvider::apple ? onDevice : online;

        SwitchRig rig(m_deepSeek->baseUrl());
        TestServices &fakes = rig.fakes;
        fakes.settings().setString(SettingsKeys::translationProvider,
                                   first == TranslationProvider::apple ? u"apple"_s : u"deepseek"_s);
        fakes.settings().setString(SettingsKeys::copyMode, u"translated"_s);
        AppWorkflow &workflow = rig.workflow();
        TranslationResultPanelController &results = rig.results();
        m_local->clearRequests();
        m_deepSeek->clearRequests();

        // The first engine's answer is held back.
        if (first == TranslationProvider::apple) {
            if (lateFails)
                m_local->setBehaviour(u"/api/chat"_s, LocalEngineStub::Behaviour::error(500));
            m_local->holdNext(u"/api/chat"_s);
        } else {
            m_deepSeek->enqueue(
                (lateFails ? StubReply::error(500, u"boom"_s) : StubReply::chat(online)).held());
        }
        PendingTask<void> road(workflow.processSelection(QRectF(300, 420, 420, 60)));
        QTRY_VERIFY_WITH_TIMEOUT(results.overlayPanel(), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(results.overlayPanel()));
        QTRY_COMPARE_WITH_TIMEOUT(m_local->heldCount() + m_deepSeek->heldCount(), 1, 10000);
        TranslationOverlayView *view = results.overlayView();
        QVERIFY(view);
        ResultOverlayToolbar *toolbar = view->actionToolbar();
        QTRY_VERIFY(toolbar->switchButton()->isVisible());
        QVERIFY(toolbar->switchButton()->isEnabled());

        // Switch: the other engine answers at once.
        if (second == TranslationProvider::deepseek)
            m_deepSeek->enqueue(StubReply::chat(online));
        click(toolbar->switchButton());
        QTRY_COMPARE_WITH_TIMEOUT(workflow.translatedText(), secondText, 10000);
        QCOMPARE(workflow.activeResultProvider(), second);
        QTRY_VERIFY(toolbar->switchButton()->isEnabled());

        // Then the engine left behind answers.
        m_local->releaseHeld();
        m_deepSeek->releaseHeld();
        QVERIFY(road.wait(10000));
        if (!lateFails)
            QTRY_VERIFY_WITH_TIMEOUT(workflow.cachedResults().contains(first), 10000);
        else
            QTest::qWait(300); // a dropped failure leaves nothing to wait for
        m_local->clearBehaviour(u"/api/chat"_s);

        QCOMPARE(workflow.translatedText(), secondText);
        QCOMPARE(workflow.translationStatus(), u"翻译完成"_s);
        QCOMPARE(workflow.activeResultProvider(), second);
        QCOMPARE(view->providerBadge()->toolTip(), ProviderLook::label(second));
        QCOMPARE(fakes.pasteboard.copies, QStringList{secondText});
        QVERIFY(fakes.alerts.events.isEmpty());
        QCOMPARE(workflow.cachedResults().value(second).translatedText, secondText);
        QCOMPARE(workflow.cachedResults().contains(first), !lateFails);
        if (lateFails) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return;
        }
        QCOMPARE(workflow.cachedResults().value(first).translatedText, firstText);

        // A switch back finds the late result and asks nobody.
        const qsizetype asked = m_local->requests(u"/api/chat"_s).size() + m_deepSeek->requests().size();
        click(toolbar->switchButton());
        QTRY_COMPARE(workflow.translatedText(), firstText);
        QCOMPARE(workflow.activeResultProvider(), first);
        QCOMPARE(m_local->requests(u"/api/chat"_s).size() + m_deepSeek->requests().size(), asked);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(tst_X11EngineSwitch)
#include "tst_x11_engine_switch.moc"
