// The language-resource checker: what it asks the on-device engine, how it words the
// answers, when the launch check runs, and how a configuration finds its direction.
#include "platform/Clock.h"
#include "platform/OllamaEngine.h"
#include "settings_store/SettingsStore.h"
#include "support/LocalEngineStub.h"
#include "support/TemporarySettingsStore.h"
#include "workflow/TranslationResourceChecker.h"

#include <QTcpServer>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
using namespace LocalTranslation;

// Registration lets the enum serve as a QTest data column.
Q_DECLARE_METATYPE(LocalTranslation::LanguageStatus)
Q_DECLARE_METATYPE(TranslationResourceState)

namespace {

// Answers per direction, records the order of the questions, and can hold its answers
// until released, so a check can be caught while it runs.
class ScriptedEngine : public Engine
{
public:
    // Suspends a query until release() resumes it, right there in the caller's stack.
    struct Hold {
        // A pointer back to the engine, whose held list receives the suspended handle.
        ScriptedEngine *engine;
        // Always suspends; nothing is answered until release() is called.
        bool await_ready() const noexcept { return false; }
        // Queues the handle at the back; release() resumes from the front, so held queries resume
        // oldest first.
        void await_suspend(std::coroutine_handle<> handle) { engine->m_held.append(handle); }
        void await_resume() const noexcept { }
    };

    // Returns no session; only status() answers are scripted here.
    std::unique_ptr<Session> makeSession(const Configuration &) override { return nullptr; }
    QCoro::Task<LanguageStatus> status(QString source, QString target) override
    {
        // Records each question before any suspension, so asked shows a question as soon as it is
        // posed, even while the query is held.
        asked.append(source + u"→"_s + target);
        // pending counts questions that have been posed but not yet answered, and it stays raised
        // while a query is held.
        ++pending;
        if (holds)
            co_await Hold{this};
        --pending;
        // The answer is chosen by source alone: a source of en gets englishToChinese, and any
        // other source gets chineseToEnglish.
        co_return source == u"en" ? englishToChinese : chineseToEnglish;
    }
    // Resumes the oldest held query inside this call, so the checker's continuation, including its
    // next question, runs before release() returns.
    void release()
    {
        // Fails the current test if no query is held.
        QVERIFY(!m_held.isEmpty());
        m_held.takeFirst().resume();
    }

    LanguageStatus englishToChinese = LanguageStatus::installed;
    LanguageStatus chineseToEnglish = LanguageStatus::installed;
    // When false, status() completes without suspending, so a refresh finishes synchronously.
    bool holds = false;
    int pending = 0;
    QStringList asked;

private:
    QList<std::coroutine_handle<>> m_held;
};

// Lets the system pick a free port by listening on port 0, then closes the socket. Nothing listens
// on the returned port afterwards, so a connection to it fails.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestResourceChecker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void initialState();
    void refreshAsksBothDirectionsInTurn();
    void statusTexts_data();
    void statusTexts();
    void refreshWhileCheckingReturnsAtOnce();

    void stateForConfiguration_data();
    void stateForConfiguration();

    void launchCheck_data();
    void launchCheck();

    void againstLocalService_data();
    void againstLocalService();
    void sharedCheckerFollowsOllamaHost();

private:
    // Shared by all rows; init() removes the launch-check key before each test.
    TemporarySettingsStore m_settings;
};

void TestResourceChecker::init()
{
    m_settings.remove(SettingsKeys::checksTranslationResourcesOnLaunch);
}

void TestResourceChecker::initialState()
{
    ScriptedEngine engine;
    TranslationResourceChecker checker(engine, m_settings);
    // 尚未检查 is the not-yet-checked text. Both directions show it before any refresh.
    QCOMPARE(checker.englishToChineseStatus(), u"尚未检查"_s);
    QCOMPARE(checker.chineseToEnglishStatus(), u"尚未检查"_s);
    QCOMPARE(checker.lastCheckedLabel(), u"还没有检查过"_s);
    QVERIFY(!checker.isChecking());
    QVERIFY(engine.asked.isEmpty());
}

void TestResourceChecker::refreshAsksBothDirectionsInTurn()
{
    ScriptedEngine engine;
    engine.holds = true;
    TranslationResourceChecker checker(engine, m_settings);
    QSignalSpy checking(&checker, &TranslationResourceChecker::isCheckingChanged);
    QSignalSpy englishText(&checker, &TranslationResourceChecker::englishToChineseStatusChanged);
    QSignalSpy chineseText(&checker, &TranslationResourceChecker::chineseToEnglishStatusChanged);
    QSignalSpy label(&checker, &TranslationResourceChecker::lastCheckedLabelChanged);

    // With holds set, refresh() suspends inside the first status() call, so the task comes back
    // while the check is still running.
    QCoro::Task<> check = checker.refresh();
    QVERIFY(checker.isChecking());
    // English to Chinese is asked first, with zh-Hans as the target tag.
    QCOMPARE(engine.asked, QStringList{u"en→zh-Hans"_s});
    QCOMPARE(engine.pending, 1);
    engine.release();
    // The second question only once the first has been answered, never both at once.
    QCOMPARE(engine.asked, (QStringList{u"en→zh-Hans"_s, u"zh-Hans→en"_s}));
    QCOMPARE(engine.pending, 1);
    // No status text is published after the first answer. Both texts are written only when the
    // whole check ends.
    QCOMPARE(englishText.size(), 0);
    engine.release();

    // Reading the time before and after the wait bounds the label. It must equal the short local
    // time at one of the two points, which covers a minute change during the wait.
    const QString before = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    QCoro::waitFor(check);
    const QString after = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    QVERIFY(!checker.isChecking());
    QCOMPARE(checker.englishToChineseStatus(), u"已准备"_s);
    QCOMPARE(checker.chineseToEnglishStatus(), u"已准备"_s);
    QVERIFY2(checker.lastCheckedLabel() == before || checker.lastCheckedLabel() == after,
             qPrintable(checker.lastCheckedLabel()));
    // isCheckingChanged fired twice, once on start and once on finish.
    QCOMPARE(checking.size(), 2);
    QCOMPARE(englishText.size(), 1);
    QCOMPARE(chineseText.size(), 1);
    QCOMPARE(label.size(), 1);

    // Every finished check writes again, also when nothing changed.
    engine.holds = false;
    // Without holds the check completes inside waitFor. Each status signal fires again even though
    // the texts are unchanged, and isChecking toggles twice more.
    QCoro::waitFor(checker.refresh());
    QCOMPARE(englishText.size(), 2);
    QCOMPARE(checking.size(), 4);
}

void TestResourceChecker::statusTexts_data()
{
    QTest::addColumn<LanguageStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TranslationResourceState>("state");
    QTest::newRow("installed") << LanguageStatus::installed << u"已准备"_s
                               << TranslationResourceState::installed;
    QTest::newRow("supported") << LanguageStatus::supported << u"可用，需先准备"_s
                               << TranslationResourceState::supported;
    QTest::newRow("unsupported") << LanguageStatus::unsupported << u"当前不可用"_s
                                 << TranslationResourceState::unsupported;
    // An unknown answer reads the same as never having checked.
    QTest::newRow("unknown answer") << LanguageStatus::unknown << u"尚未检查"_s
                                    << TranslationResourceState::unknown;
}

void TestResourceChecker::statusTexts()
{
    QFETCH(LanguageStatus, status);
    QFETCH(QString, text);
    QFETCH(TranslationResourceState, state);
    ScriptedEngine engine;
    engine.englishToChinese = status;
    engine.chineseToEnglish = LanguageStatus::installed;
    TranslationResourceChecker checker(engine, m_settings);
    QCoro::waitFor(checker.refresh());
    QCOMPARE(checker.englishToChineseStatus(), text);
    // state() for en to zh-Hans reflects the engine's answer as the matching
    // TranslationResourceState.
    QCOMPARE(checker.state(Configuration{u"en"_s, u"zh-Hans"_s}), state);
    QCOMPARE(checker.chineseToEnglishStatus(), u"已准备"_s);
    // The static label() gives the same text for that state as the instance's status string.
    QCOMPARE(TranslationResourceChecker::label(state), text);
}

void TestResourceChecker::refreshWhileCheckingReturnsAtOnce()
{
    ScriptedEngine engine;
    engine.holds = true;
    engine.englishToChinese = LanguageStatus::supported;
    engine.chineseToEnglish = LanguageStatus::unsupported;
    TranslationResourceChecker checker(engine, m_settings);
    QSignalSpy checking(&checker, &TranslationResourceChecker::isCheckingChanged);

    QCoro::Task<> first = checker.refresh();
    // A second refresh while one is running completes at once. It asks nothing and does not raise
    // isChecking again.
    QCoro::Task<> second = checker.refresh();
    QVERIFY(second.isReady());
    QCOMPARE(engine.asked.size(), 1);
    QCOMPARE(checker.englishToChineseStatus(), u"尚未检查"_s);
    QCOMPARE(checking.size(), 1);

    engine.release();
    QCOMPARE(engine.asked.size(), 2);
    engine.release();
    QCoro::waitFor(first);
    // Still two questions, so the second refresh queued no check of its own.
    QCOMPARE(engine.asked.size(), 2);
    QCOMPARE(checker.englishToChineseStatus(), u"可用，需先准备"_s);
    QCOMPARE(checker.chineseToEnglishStatus(), u"当前不可用"_s);
    QVERIFY(!checker.isChecking());
}

void TestResourceChecker::stateForConfiguration_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<std::optional<Configuration>>("configuration");
    QTest::addColumn<TranslationResourceState>("state");
    using S = TranslationResourceState;
    // After a check, English to Chinese is installed and Chinese to English unsupported.
    const std::optional<Configuration> none;
    // Every configuration is unknown before a check. After a check, a missing side, a source other
    // than en or zh-Hans, or two equal languages still give unknown.
    const struct {
        const char *name;
        std::optional<Configuration> configuration;
        S afterCheck;
    } rows[] = {
        {"en to zh-Hans", Configuration{u"en"_s, u"zh-Hans"_s}, S::installed},
        {"zh-Hans to en", Configuration{u"zh-Hans"_s, u"en"_s}, S::unsupported},
        {"regional tags", Configuration{u"en-GB"_s, u"zh-Hans-CN"_s}, S::installed},
        {"no source", Configuration{std::nullopt, u"zh-Hans"_s}, S::unknown},
        {"no target", Configuration{u"en"_s, std::nullopt}, S::unknown},
        {"no configuration", none, S::unknown},
        {"French source", Configuration{u"fr"_s, u"zh-Hans"_s}, S::unknown},
        {"same language", Configuration{u"en"_s, u"en"_s}, S::unknown},
    };
    for (const auto &row : rows) {
        // Each entry becomes two data rows with distinct names: one without a check, where the
        // expected state is always unknown, and one after a check.
        QTest::addRow("%s, before any check", row.name) << false << row.configuration << S::unknown;
        QTest::addRow("%s", row.name) << true << row.configuration << row.afterCheck;
    }
}

void TestResourceChecker::stateForConfiguration()
{
    QFETCH(bool, checked);
    QFETCH(std::optional<Configuration>, configuration);
    QFETCH(TranslationResourceState, state);
    ScriptedEngine engine;
    engine.englishToChinese = LanguageStatus::installed;
    engine.chineseToEnglish = LanguageStatus::unsupported;
    TranslationResourceChecker checker(engine, m_settings);
    if (checked)
        QCoro::waitFor(checker.refresh());
    // state() takes an optional configuration, and nullopt gives unknown.
    QCOMPARE(checker.state(configuration), state);
}

void TestResourceChecker::launchCheck_data()
{
    QTest::addColumn<QString>("stored"); // null: absent
    QTest::addColumn<bool>("runs");
    // With the key absent the launch check runs. A stored value runs it only when it is true or 1;
    // false, 0, any other word and the empty string turn it off.
    QTest::newRow("absent") << QString() << true;
    QTest::newRow("true") << u"true"_s << true;
    QTest::newRow("false") << u"false"_s << false;
    QTest::newRow("one") << u"1"_s << true;
    QTest::newRow("zero") << u"0"_s << false;
    QTest::newRow("not a Boolean") << u"sometimes"_s << false;
    QTest::newRow("empty") << u""_s << false;
}

void TestResourceChecker::launchCheck()
{
    QFETCH(QString, stored);
    QFETCH(bool, runs);
    if (!stored.isNull())
        m_settings.setString(SettingsKeys::checksTranslationResourcesOnLaunch, stored);
    ScriptedEngine engine;
    TranslationResourceChecker checker(engine, m_settings);
    QCoro::waitFor(checker.runLaunchCheckIfNeeded());
    // A check asks both directions, so two questions when it runs and none when it is skipped.
    QCOMPARE(engine.asked.size(), runs ? 2 : 0);
    QCOMPARE(checker.englishToChineseStatus(), runs ? u"已准备"_s : u"尚未检查"_s);
}

void TestResourceChecker::againstLocalService_data()
{
    QTest::addColumn<bool>("serving");
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QString>("text");
    // With the stub's default options, a list holding qwen2.5:1.5b reads as installed, while a
    // list holding only llama3.2:3b reads as available but needing preparation.
    QTest::newRow("model installed") << true << QStringList{u"qwen2.5:1.5b"_s} << u"已准备"_s;
    QTest::newRow("model missing") << true << QStringList{u"llama3.2:3b"_s} << u"可用，需先准备"_s;
    QTest::newRow("no service") << false << QStringList() << u"当前不可用"_s;
}

void TestResourceChecker::againstLocalService()
{
    QFETCH(bool, serving);
    QFETCH(QStringList, models);
    QFETCH(QString, text);
    LocalEngineStub stub;
    stub.setModels(models);
    OllamaEngine::Options options = stub.engineOptions();
    if (!serving)
        options.address = QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort()));
    SystemClock clock;
    OllamaEngine engine(clock, options);
    TranslationResourceChecker checker(engine, m_settings);

    QCoro::waitFor(checker.refresh());
    QCOMPARE(checker.englishToChineseStatus(), text);
    QCOMPARE(checker.chineseToEnglishStatus(), text);
    // Each direction fetches /api/tags once, so a serving stub sees two requests. A redirected
    // engine sends none to the stub.
    QCOMPARE(stub.requests(u"/api/tags"_s).size(), serving ? 2 : 0);
}

void TestResourceChecker::sharedCheckerFollowsOllamaHost()
{
    LocalEngineStub stub;
    stub.setModels({u"mistral:latest"_s});
    // The engine is built with only a clock, so its address and model come from these variables.
    // They must therefore be set before construction.
    qputenv("OLLAMA_HOST", stub.hostSetting());
    qputenv("QUORVANE_LOCAL_MODEL", "mistral");
    SystemClock clock;
    LocalTranslation::OllamaEngine engine(clock);
    TranslationResourceChecker checker(engine, m_settings);
    // init() removed the launch key, so the launch check runs. The model name mistral matches
    // mistral:latest in the stub's list, and both directions read as ready.
    QCoro::waitFor(checker.runLaunchCheckIfNeeded());
    QCOMPARE(checker.englishToChineseStatus(), u"已准备"_s);
    QCOMPARE(checker.chineseToEnglishStatus(), u"已准备"_s);
    QCOMPARE(stub.requests(u"/api/tags"_s).size(), 2);
}

QTEST_GUILESS_MAIN(TestResourceChecker)
#include "tst_resourcechecker.moc"
