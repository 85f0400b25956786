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
#include "settings/DeepSeekKeyStore.h"
#include "settings/SettingsStore.h"
#include "workflow/AppWorkflow.h"
#include "workflow/TranslationResourceChecker.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProxyStyle>
#include <QTest>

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
        TestServices fakes;
        fakes.settings().setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        fakes.keyStore.saveKey(u"sk-loopback"_s);
        FakeAlertPresenter &alerts = fakes.alerts;
        FakePinnedResults &pinned = fakes.pinned;
        fakes.recognizer.observations = {FakeTextRecognizer::line(source, QRectF(0.05, 0.2, 0.9, 0.6))};

        // The real screens and the local engine's own client; both services are stand-ins.
        QtScreenProvider screens;
        X11DisplayServer display;
        LocalTranslation::OllamaEngine engine(fakes.clock);
        QNetworkAccessManager network;
        DeepSeekTranslator translator(fakes.clock, &network, m_deepSeek->baseUrl());
        TranslationResourceChecker checker(engine, fakes.settings());
        AppWorkflow::Services services = fakes.services();
        services.screens = &screens;
        services.display = &display;
        services.localEngine = &engine;
        services.resourceChecker = &checker;
        services.deepSeekTranslator = &translator;
        WorkflowWithResultOverlay served(services);
        AppWorkflow &workflow = served.workflow;
        TranslationResultPanelController &results = served.resultOverlay;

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
};

QTEST_MAIN(tst_X11EngineSwitch)
#include "tst_x11_engine_switch.moc"
