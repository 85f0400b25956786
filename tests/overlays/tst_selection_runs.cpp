// Translation runs against the selection they belong to, end to end: real triggers, the
// real result overlay and its on-device task, the DeepSeek client and the local engine
// over loopback stand-ins. A reply held back until a newer selection has shown, or until
// the overlay has closed, changes nothing; a local service that was down and comes back
// is found again.
#include "support/CaptureFakes.h"
#include "support/DeepSeekStub.h"
#include "support/Fakes.h"
#include "support/LocalEngineStub.h"
#include "support/ManualClock.h"
#include "support/TestServices.h"

#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "overlays/TranslationOverlayView.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/OllamaEngine.h"
#include "platform/Tasks.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"
#include "workflow/TranslationResourceChecker.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int patience = 10000;
const QRectF firstRect(100, 500, 300, 80);
const QRectF secondRect(200, 300, 320, 90);

// The local engine the overlay and the checker use, counting the answers its sessions
// hand back. A run resumes within the same call that counts the answer, so once the
// count has moved the run has done whatever it does with it.
class CountingEngine : public LocalTranslation::Engine
{
public:
    explicit CountingEngine(std::unique_ptr<LocalTranslation::Engine> inner)
        : m_inner(std::move(inner))
    {
    }

    std::unique_ptr<LocalTranslation::Session>
    makeSession(const LocalTranslation::Configuration &configuration) override
    {
        return std::make_unique<CountingSession>(m_inner->makeSession(configuration), answered);
    }
    QCoro::Task<LocalTranslation::LanguageStatus> status(QString source, QString target) override
    {
        return m_inner->status(std::move(source), std::move(target));
    }

    std::shared_ptr<int> answered = std::make_shared<int>(0);

private:
    class CountingSession : public LocalTranslation::Session
    {
    public:
        CountingSession(std::unique_ptr<LocalTranslation::Session> inner, std::shared_ptr<int> answered)
            : m_inner(std::move(inner))
            , m_answered(std::move(answered))
        {
        }
        const LocalTranslation::Configuration &configuration() const override
        {
            return m_inner->configuration();
        }
        QCoro::Task<std::optional<LocalTranslation::Error>> prepareTranslation() override
        {
            return m_inner->prepareTranslation();
        }
        QCoro::Task<LocalTranslation::TranslateResult> translate(QString text) override
        {
            return counted(m_inner->translate(std::move(text)), m_answered);
        }

    private:
        static QCoro::Task<LocalTranslation::TranslateResult>
        counted(QCoro::Task<LocalTranslation::TranslateResult> call, std::shared_ptr<int> answered)
        {
            LocalTranslation::TranslateResult result = co_await std::move(call);
            ++*answered;
            co_return result;
        }

        std::unique_ptr<LocalTranslation::Session> m_inner;
        std::shared_ptr<int> m_answered;
    };

    std::unique_ptr<LocalTranslation::Engine> m_inner;
};

QStringList lineTexts(const QList<OverlayTextSegment> &segments)
{
    QStringList texts;
    for (const OverlayTextSegment &segment : segments)
        texts.append(segment.text);
    return texts;
}

// What both stand-ins answer for a text.
QString translationOf(const QString &text)
{
    return u"译:"_s + text;
}

// The translation shown for a selection of these lines: the whole text for one line,
// the lines one by one for several.
QString shownTranslation(const QStringList &lines)
{
    QStringList translated;
    for (const QString &line : lines)
        translated.append(translationOf(line));
    return translated.join(u'\n');
}

} // namespace

class tst_SelectionRuns : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_fakes;
    ManualClock m_clock;
    std::unique_ptr<DeepSeekStub> m_deepSeek;
    std::unique_ptr<LocalEngineStub> m_local;
    std::unique_ptr<CountingEngine> m_engine;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<DeepSeekTranslator> m_translator;
    std::unique_ptr<ConnectivityMonitor> m_monitor;
    std::unique_ptr<TranslationResourceChecker> m_checker;
    std::unique_ptr<WorkflowWithResultOverlay<>> m_served;
    TranslationResultPanelController *m_results = nullptr;
    AppWorkflow *m_workflow = nullptr;
    // Every value written, from the start of a test.
    QStringList m_translationStatuses;
    QStringList m_errorMessages;

    AppWorkflow &wf() { return *m_workflow; }

    // A trigger, then a selection of `rect` whose capture holds `lines`.
    void select(const QRectF &rect, const QStringList &lines)
    {
        m_fakes->recognizer.observations.clear();
        for (qsizetype i = 0; i < lines.size(); ++i)
            m_fakes->recognizer.observations.append(
                FakeTextRecognizer::line(lines.at(i), QRectF(0.05, 0.55 - 0.45 * double(i), 0.9, 0.4)));
        const int before = m_fakes->selection.presentCount;
        wf().handleHotkeyTrigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_fakes->selection.presentCount, before + 1, patience);
        m_fakes->selection.selectionHandler(rect);
        QVERIFY(m_clock.advanceWhenDue(120ms));
    }

    qsizetype localRequestsMentioning(const QString &word) const
    {
        qsizetype count = 0;
        for (const LocalEngineStub::Request &request : m_local->requests(u"/api/chat"_s))
            count += request.userMessage().contains(word) ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void init()
    {
        m_fakes = std::make_unique<TestServices>();
        m_translationStatuses.clear();
        m_errorMessages.clear();
        m_fakes->secrets.items = {{DeepSeekKeyStore::account, u"sk-loopback"_s}};

        SettingsStore &settings = m_fakes->settings();
        for (const QString &key : {SettingsKeys::translationProvider,
                                   SettingsKeys::autoPinResultAfterTranslation, SettingsKeys::copyMode})
            settings.remove(key);
        settings.setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        settings.setString(SettingsKeys::translationDirectionMode, u"en_to_zh"_s);
        settings.setString(SettingsKeys::copyMode, u"translated"_s);

        m_deepSeek = std::make_unique<DeepSeekStub>();
        m_deepSeek->setResponder(
            [](const StubRequest &request) { return StubReply::chat(translationOf(request.askedText())); });
        m_local = std::make_unique<LocalEngineStub>();
        m_local->setModels({LocalTranslation::OllamaEngine::defaultModel()});
        m_local->setChatReply([](const QString &text, const QString &) { return translationOf(text); });
        m_engine = std::make_unique<CountingEngine>(m_local->makeEngine(m_clock));

        m_network = std::make_unique<QNetworkAccessManager>();
        m_translator = std::make_unique<DeepSeekTranslator>(m_clock, m_network.get(), m_deepSeek->baseUrl());
        m_monitor = std::make_unique<ConnectivityMonitor>(ConnectivityMonitor::Source::manual);
        m_checker = std::make_unique<TranslationResourceChecker>(*m_engine, m_fakes->settings());
        AppWorkflow::Services services = m_fakes->services();
        services.localEngine = m_engine.get();
        services.resourceChecker = m_checker.get();
        services.connectivityMonitor = m_monitor.get();
        services.deepSeekTranslator = m_translator.get();
        services.clock = &m_clock;
        m_served = std::make_unique<WorkflowWithResultOverlay<>>(services);
        m_results = &m_served->resultOverlay;
        m_workflow = &m_served->workflow;
        connect(m_workflow, &AppWorkflow::translationStatusChanged, this,
                [this] { m_translationStatuses.append(wf().translationStatus()); });
        connect(m_workflow, &AppWorkflow::lastErrorMessageChanged, this,
                [this] { m_errorMessages.append(wf().lastErrorMessage()); });
    }

    void cleanup()
    {
        m_served.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_checker.reset();
        m_monitor.reset();
        m_translator.reset();
        m_network.reset();
        m_engine.reset();
        m_local.reset();
        m_deepSeek.reset();
        m_fakes.reset();
    }

    // The first selection's reply (or failure) is held until the second selection has
    // been translated and shown; released then, it changes nothing.
    void aLateRunChangesNothingOnANewerSelection_data()
    {
        QTest::addColumn<TranslationProvider>("engine");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("autoPin");
        QTest::addColumn<bool>("fails");

        QTest::newRow("DeepSeek, one line") << TranslationProvider::deepseek << 1 << false << false;
        QTest::newRow("DeepSeek, line by line, pinned")
            << TranslationProvider::deepseek << 2 << true << false;
        QTest::newRow("DeepSeek, failure") << TranslationProvider::deepseek << 1 << false << true;
        QTest::newRow("on-device, one line, pinned") << TranslationProvider::apple << 1 << true << false;
        QTest::newRow("on-device, line by line") << TranslationProvider::apple << 2 << false << false;
        QTest::newRow("on-device, failure") << TranslationProvider::apple << 1 << false << true;
    }

    void aLateRunChangesNothingOnANewerSelection()
    {
        QFETCH(TranslationProvider, engine);
        QFETCH(int, lineCount);
        QFETCH(bool, autoPin);
        QFETCH(bool, fails);
        const bool online = engine == TranslationProvider::deepseek;
        m_fakes->settings().setString(SettingsKeys::translationProvider, rawValue(engine));
        m_fakes->settings().setBoolean(SettingsKeys::autoPinResultAfterTranslation, autoPin);
        const QStringList first = QStringList{u"Alpha one"_s, u"Alpha two"_s}.mid(0, lineCount);
        const QStringList second = QStringList{u"Bravo one"_s, u"Bravo two"_s}.mid(0, lineCount);
        const QString expected = shownTranslation(second);

        // Hold back the first selection's first request.
        if (online) {
            m_deepSeek->setResponder([fails](const StubRequest &request) {
                const QString asked = request.askedText();
                if (!asked.startsWith(u"Alpha"))
                    return StubReply::chat(translationOf(asked));
                return (fails ? StubReply::error(500, u"boom"_s) : StubReply::chat(translationOf(asked)))
                    .held();
            });
        } else {
            m_local->holdNext(u"/api/chat"_s);
            if (fails)
                m_local->setBehaviour(u"/api/chat"_s, LocalEngineStub::Behaviour::error(500));
        }
        select(firstRect, first);
        if (online)
            QTRY_COMPARE_WITH_TIMEOUT(m_deepSeek->heldCount(), 1, patience);
        else
            QTRY_COMPARE_WITH_TIMEOUT(m_local->heldCount(), 1, patience);
        m_local->clearBehaviour(u"/api/chat"_s);
        const QString firstCapture = m_fakes->capture.runs.at(0).last();

        select(secondRect, second);
        QTRY_COMPARE_WITH_TIMEOUT(wf().translatedText(), expected, patience);
        if (!autoPin)
            QTRY_VERIFY_WITH_TIMEOUT(m_results->overlayView(), patience);

        QSignalSpy translated(&wf(), &AppWorkflow::translatedTextChanged);
        QSignalSpy lines(&wf(), &AppWorkflow::translatedSegmentsChanged);
        QSignalSpy overlayStatus(&wf(), &AppWorkflow::overlayStatusChanged);
        QSignalSpy translationStatus(&wf(), &AppWorkflow::translationStatusChanged);
        QSignalSpy provider(&wf(), &AppWorkflow::activeResultProviderChanged);
        const int answered = *m_engine->answered;
        if (online) {
            m_deepSeek->releaseHeld();
            // The first road removes its capture once its online call has returned.
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(firstCapture), patience);
        } else {
            m_local->releaseHeld();
            QTRY_COMPARE_WITH_TIMEOUT(*m_engine->answered, answered + 1, patience);
        }

        // Nothing moved when the first reply came.
        QCOMPARE(translated.size(), 0);
        QCOMPARE(lines.size(), 0);
        QCOMPARE(overlayStatus.size(), 0);
        QCOMPARE(translationStatus.size(), 0);
        QCOMPARE(provider.size(), 0);
        QCOMPARE(wf().translatedText(), expected);
        QCOMPARE(lineTexts(wf().translatedSegments()), QStringList(expected.split(u'\n')));
        QCOMPARE(wf().translationStatus(), u"翻译完成"_s);
        QCOMPARE(wf().activeResultProvider(), engine);
        if (!autoPin) {
            QVERIFY(m_results->overlayView());
            QCOMPARE(m_results->overlayView()->displayText(), expected);
        }
        // The cache holds the second selection's result under its engine, and only that.
        QCOMPARE(wf().cachedResults().keys(), QList<TranslationProvider>{engine});
        QCOMPARE(wf().cachedResults().value(engine).sourceText, second.join(u'\n'));
        QCOMPARE(wf().cachedResults().value(engine).translatedText, expected);
        QCOMPARE(m_fakes->pasteboard.copies, QStringList{expected});
        if (autoPin) {
            QCOMPARE(m_fakes->pinned.snapshots.size(), 1);
            QCOMPARE(m_fakes->pinned.snapshots.first().translatedText, expected);
        } else {
            QVERIFY(m_fakes->pinned.snapshots.isEmpty());
        }
        // Neither the replaced run's failure nor its cancellation was ever reported.
        QVERIFY(m_fakes->alerts.events.isEmpty());
        QVERIFY2(!m_translationStatuses.contains(u"翻译失败"_s),
                 qPrintable(m_translationStatuses.join(u", "_s)));
        for (const QString &message : std::as_const(m_errorMessages))
            QVERIFY2(message.isEmpty(), qPrintable(message));
        // The line-by-line path sent nothing of the second selection with the first one's
        // text as context, and nothing more of the first.
        if (online) {
            for (qsizetype i = 1; i < m_deepSeek->requests().size(); ++i)
                QVERIFY(!m_deepSeek->requests().at(i).messageContent(1).contains(u"Alpha"_s));
        } else {
            QCOMPARE(localRequestsMentioning(u"Alpha"_s), 1);
        }
    }

    // Closing the overlay (Escape) while its translation is under way: the reply that
    // comes later is not shown, cached, copied or pinned, and the closing itself reports
    // nothing.
    void aRunForAClosedOverlayChangesNothing_data()
    {
        QTest::addColumn<TranslationProvider>("engine");
        QTest::newRow("DeepSeek") << TranslationProvider::deepseek;
        QTest::newRow("on-device") << TranslationProvider::apple;
    }

    void aRunForAClosedOverlayChangesNothing()
    {
        QFETCH(TranslationProvider, engine);
        const bool online = engine == TranslationProvider::deepseek;
        m_fakes->settings().setString(SettingsKeys::translationProvider, rawValue(engine));
        m_fakes->settings().setBoolean(SettingsKeys::autoPinResultAfterTranslation, true);
        if (online)
            m_deepSeek->setResponder([](const StubRequest &request) {
                return StubReply::chat(translationOf(request.askedText())).held();
            });
        else
            m_local->holdNext(u"/api/chat"_s);

        select(firstRect, {u"Alpha one"_s});
        if (online)
            QTRY_COMPARE_WITH_TIMEOUT(m_deepSeek->heldCount(), 1, patience);
        else
            QTRY_COMPARE_WITH_TIMEOUT(m_local->heldCount(), 1, patience);
        QVERIFY(m_results->overlayPanel());
        QCOMPARE(wf().translationStatus(), u"翻译中"_s);
        const QString overlayStatus = wf().overlayStatus();

        QTest::keyClick(m_results->overlayPanel(), Qt::Key_Escape);
        QVERIFY(!m_results->overlayPanel());
        const int answered = *m_engine->answered;
        if (online) {
            m_deepSeek->releaseHeld();
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(m_fakes->capture.runs.at(0).last()), patience);
        } else {
            m_local->releaseHeld();
            QTRY_COMPARE_WITH_TIMEOUT(*m_engine->answered, answered + 1, patience);
        }

        QCOMPARE(wf().translationStatus(), u"翻译中"_s);
        QCOMPARE(wf().overlayStatus(), overlayStatus);
        QCOMPARE(wf().lastErrorMessage(), QString());
        QCOMPARE(wf().translatedText(), QString());
        QVERIFY(wf().cachedResults().isEmpty());
        QVERIFY(m_fakes->pasteboard.copies.isEmpty());
        QVERIFY(m_fakes->pinned.snapshots.isEmpty());
        QVERIFY(m_fakes->alerts.events.isEmpty());
        QVERIFY(!m_translationStatuses.contains(u"翻译失败"_s));
    }

    // The local service is down at the first on-device selection, so the direction is
    // refused; once it is up, the next selection of the same process translates. When a
    // check is already running, the selection waits for its answer instead of refusing
    // on the old one or starting a second check.
    void aLocalServiceThatWasDownComesBack_data()
    {
        QTest::addColumn<bool>("checkRunning");
        QTest::newRow("up before the next selection") << false;
        QTest::newRow("up while a check is running") << true;
    }

    void aLocalServiceThatWasDownComesBack()
    {
        QFETCH(bool, checkRunning);
        m_local->setReachable(false);
        select(firstRect, {u"Alpha one"_s});
        QTRY_COMPARE_WITH_TIMEOUT(wf().overlayStatus(), u"当前方向不可用"_s, patience);
        QCOMPARE(m_fakes->alerts.alerts.size(), 1);
        QCOMPARE(m_fakes->alerts.alerts.first().title, u"当前语言方向不可用"_s);
        QVERIFY(!m_results->overlayPanel());
        QCOMPARE(m_checker->englishToChineseStatus(), u"当前不可用"_s);

        m_local->setReachable(true);
        QSignalSpy checking(m_checker.get(), &TranslationResourceChecker::isCheckingChanged);
        if (checkRunning) {
            // A check someone else started (a settings page), held at its first question.
            m_local->holdNext(u"/api/tags"_s);
            TranslationResourceChecker *checker = m_checker.get();
            Tasks::startOnMainThread([checker] { return checker->refresh(); });
            QTRY_COMPARE_WITH_TIMEOUT(m_local->heldCount(), 1, patience);
            select(secondRect, {u"Bravo one"_s});
            QTRY_COMPARE_WITH_TIMEOUT(wf().overlayStatus(), u"已完成截图"_s, patience);
            m_local->releaseHeld();
        } else {
            select(secondRect, {u"Bravo one"_s});
        }

        QTRY_COMPARE_WITH_TIMEOUT(wf().translatedText(), translationOf(u"Bravo one"_s), patience);
        QVERIFY(m_results->overlayPanel());
        QCOMPARE(m_fakes->alerts.alerts.size(), 1);
        QCOMPARE(m_checker->englishToChineseStatus(), u"已准备"_s);
        // One check since the service came back: it started and ended once.
        QCOMPARE(checking.size(), 2);
    }

    // The check said ready, then the local service went down: the run fails, a fresh
    // check finds the service gone, and the user reads why instead of a card that only
    // shows the recognised text.
    void aLocalServiceThatWentDownAfterTheCheckIsExplained()
    {
        TranslationResourceChecker *checker = m_checker.get();
        Tasks::startOnMainThread([checker] { return checker->refresh(); });
        QTRY_COMPARE_WITH_TIMEOUT(m_checker->englishToChineseStatus(), u"已准备"_s, patience);

        m_local->setReachable(false);
        select(firstRect, {u"Alpha one"_s});
        QTRY_COMPARE_WITH_TIMEOUT(m_fakes->alerts.alerts.size(), 1, patience);
        const QString message = u"这台电脑上的本机翻译服务现在无法使用。请确认它已经启动并准备好模型"
                                u"（设置 → 翻译资源），或改用 DeepSeek 翻译。"_s;
        QCOMPARE(m_fakes->alerts.alerts.first().title, u"当前语言方向不可用"_s);
        QCOMPARE(m_fakes->alerts.alerts.first().message, message);
        QCOMPARE(m_fakes->alerts.events, (QStringList{u"alert"_s, u"beep"_s}));
        QCOMPARE(wf().lastErrorMessage(), message);
        QCOMPARE(wf().overlayStatus(), u"当前方向不可用"_s);
        QCOMPARE(wf().translatedText(), QString());
        QCOMPARE(m_checker->englishToChineseStatus(), u"当前不可用"_s);
    }
};

QTEST_MAIN(tst_SelectionRuns)
#include "tst_selection_runs.moc"
