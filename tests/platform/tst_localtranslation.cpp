// The on-device engine against a loopback stand-in of the local translation service.
#include "platform/OllamaEngine.h"
#include "support/LocalEngineStub.h"
#include "support/ManualClock.h"
#include "support/PendingTask.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace LocalTranslation;
using Behaviour = LocalEngineStub::Behaviour;

// Both types are QTest data columns below, which needs them registered as metatypes.
Q_DECLARE_METATYPE(LocalEngineStub::Behaviour)
Q_DECLARE_METATYPE(LocalTranslation::LanguageStatus)

namespace {

// The model the engine asks for when the environment names none, as the environment test checks.
const QString kModel = u"qwen2.5:1.5b"_s;
// A configuration holds a source and a target language; the source may be absent.
const Configuration kEnToZh{u"en"_s, u"zh-Hans"_s};
const Configuration kZhToEn{u"zh-Hans"_s, u"en"_s};

// A loopback port that nothing listens on.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port; once the probe closes, connections to that port are
    // refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Moves `clock` to just before `timeout` and checks `pending` still waits there, then moves
// it onto the time-out itself, or leaves it there when `stopShort`.
template<typename T>
void moveUpTo(ManualClock &clock, std::chrono::milliseconds timeout, const PendingTask<T> &pending,
              bool stopShort = false)
{
    // The event loop runs after the clock moves, so the engine can react to the new time before
    // the check.
    clock.advance(timeout - 1ms);
    QCoreApplication::processEvents();
    QVERIFY2(!pending.isDone(), "ended before its time-out");
    // With stopShort the clock stays 1 ms short of the time-out, so a reply released then must
    // still count.
    if (!stopShort)
        clock.advance(1ms);
}

} // namespace

class TestLocalTranslation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hostSetting_data();
    void hostSetting();
    void environment();

    void status_data();
    void status();
    void statusWithoutServer();

    void prepareWhenInstalled();
    void preparePullsMissingModel();
    void prepareFailures_data();
    void prepareFailures();

    void translateSendsOneChat();
    void translateFailures_data();
    void translateFailures();
    void translateWithoutLanguages();
    void sessionMayGoWhileWaiting();
};

void TestLocalTranslation::hostSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("address");
    // Unset and blank settings both give the default host and port 11434.
    QTest::newRow("unset") << QString() << u"http://127.0.0.1:11434"_s;
    QTest::newRow("blank") << u"  "_s << u"http://127.0.0.1:11434"_s;
    QTest::newRow("host and port") << u"127.0.0.1:11500"_s << u"http://127.0.0.1:11500"_s;
    QTest::newRow("host only") << u"gpu-box"_s << u"http://gpu-box:11434"_s;
    // A listen-anywhere address is turned into loopback to connect to, for IPv4 and IPv6 alike,
    // keeping any port given.
    QTest::newRow("any address means here") << u"0.0.0.0"_s << u"http://127.0.0.1:11434"_s;
    QTest::newRow("any address with port") << u"0.0.0.0:9000"_s << u"http://127.0.0.1:9000"_s;
    QTest::newRow("ipv6 any") << u"[::]:9000"_s << u"http://[::1]:9000"_s;
    QTest::newRow("ipv6 loopback") << u"[::1]"_s << u"http://[::1]:11434"_s;
    QTest::newRow("scheme and port") << u"http://localhost:8080"_s << u"http://localhost:8080"_s;
    // With a scheme but no port, the scheme's own default port is filled in: 80 for http, 443 for
    // https.
    QTest::newRow("http without port") << u"http://localhost"_s << u"http://localhost:80"_s;
    QTest::newRow("https without port") << u"https://example.test"_s << u"https://example.test:443"_s;
    QTest::newRow("path prefix") << u"http://proxy.test:8000/ollama"_s << u"http://proxy.test:8000/ollama"_s;
    // Port 99999 is past 65535, so the default port is used while the host is kept.
    QTest::newRow("bad port keeps default") << u"localhost:99999"_s << u"http://localhost:11434"_s;
    // Only http and https are taken; any other scheme gives the whole default address.
    QTest::newRow("unknown scheme") << u"ftp://localhost:21"_s << u"http://127.0.0.1:11434"_s;
}

void TestLocalTranslation::hostSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, address);
    // Compared as text, so a filled-in default port must show up in the string.
    QCOMPARE(OllamaEngine::addressFromHostSetting(setting).toString(), address);
}

void TestLocalTranslation::environment()
{
    // Values set on the machine running the tests are cleared first, and cleared again at the end
    // for later tests.
    qunsetenv("OLLAMA_HOST");
    qunsetenv("QUORVANE_LOCAL_MODEL");
    OllamaEngine::Options defaults = OllamaEngine::optionsFromEnvironment();
    QCOMPARE(defaults.address, QUrl(u"http://127.0.0.1:11434"_s));
    QCOMPARE(defaults.model, kModel);

    qputenv("OLLAMA_HOST", "127.0.0.1:12345");
    // The spaces around the model name are trimmed, as the check below shows.
    qputenv("QUORVANE_LOCAL_MODEL", " llama3.2:3b ");
    const OllamaEngine::Options set = OllamaEngine::optionsFromEnvironment();
    QCOMPARE(set.address, QUrl(u"http://127.0.0.1:12345"_s));
    QCOMPARE(set.model, u"llama3.2:3b"_s);
    qunsetenv("OLLAMA_HOST");
    qunsetenv("QUORVANE_LOCAL_MODEL");
}

void TestLocalTranslation::status_data()
{
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QString>("model");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<LanguageStatus>("expected");

    // The listed models include kModel among others, so the match must search the list.
    const QStringList listed{u"llama3.2:3b"_s, kModel};
    QTest::newRow("installed") << listed << kModel << Behaviour() << LanguageStatus::installed;
    QTest::newRow("lacks the model") << QStringList{u"llama3.2:3b"_s} << kModel << Behaviour()
                                     << LanguageStatus::supported;
    QTest::newRow("no models at all") << QStringList() << kModel << Behaviour() << LanguageStatus::supported;
    // A name with no tag matches the same name tagged latest.
    QTest::newRow("untagged name is latest")
        << QStringList{u"mistral:latest"_s} << u"mistral"_s << Behaviour() << LanguageStatus::installed;
    // A different tag of the same model family does not count as installed.
    QTest::newRow("other tag is not enough")
        << QStringList{u"qwen2.5:7b"_s} << kModel << Behaviour() << LanguageStatus::supported;
    // A reply that arrives just before the status time-out must still be taken.
    QTest::newRow("slow but in time")
        << listed << kModel << Behaviour::slow(100) << LanguageStatus::installed;
    QTest::newRow("malformed JSON") << listed << kModel << Behaviour::malformed()
                                    << LanguageStatus::unsupported;
    QTest::newRow("no models field") << listed << kModel << Behaviour::raw(R"({"tags":[]})")
                                     << LanguageStatus::unsupported;
    QTest::newRow("models null") << listed << kModel << Behaviour::raw(R"({"models":null})")
                                 << LanguageStatus::unsupported;
    QTest::newRow("not an object") << listed << kModel << Behaviour::raw(R"(["qwen2.5:1.5b"])")
                                   << LanguageStatus::unsupported;
    QTest::newRow("empty body") << listed << kModel << Behaviour::raw("") << LanguageStatus::unsupported;
    QTest::newRow("error status") << listed << kModel << Behaviour::error(500) << LanguageStatus::unsupported;
    QTest::newRow("never answers") << listed << kModel << Behaviour::silent() << LanguageStatus::unsupported;
    // A 6 MiB body is refused as unsupported rather than read.
    QTest::newRow("huge body") << listed << kModel << Behaviour::huge(6 * 1024 * 1024)
                               << LanguageStatus::unsupported;
}

void TestLocalTranslation::status()
{
    QFETCH(QStringList, models);
    QFETCH(QString, model);
    QFETCH(Behaviour, behaviour);
    QFETCH(LanguageStatus, expected);

    LocalEngineStub stub;
    stub.setModels(models);
    stub.setBehaviour(u"/api/tags"_s, behaviour);
    ManualClock clock;
    const OllamaEngine::Options options = stub.engineOptions(model);
    OllamaEngine engine(clock, options);
    // A slow service answers with the time-out all but run out; a silent one not at all.
    const bool slow = behaviour.delayMs > 0;
    if (slow)
        stub.holdNext(u"/api/tags"_s, 2);

    // Both directions are served by one model, so they answer alike.
    for (const Configuration &direction : {kEnToZh, kZhToEn}) {
        // Taken before the call, so the wait below sees this direction's own request reach the
        // stub.
        const qsizetype asked = stub.requests().size();
        PendingTask<LanguageStatus> status(engine.status(*direction.source, *direction.target));
        if (slow || !behaviour.answers) {
            // The clock moves only once the request is out, so the engine is already waiting on
            // it.
            QTRY_COMPARE_WITH_TIMEOUT(stub.requests().size(), asked + 1, 10000);
            // A slow reply is released 1 ms before the time-out and must win; a silent service
            // reaches the time-out and must end unsupported.
            moveUpTo(clock, options.statusTimeout, status, slow);
            if (slow)
                stub.releaseHeld();
        }
        QVERIFY(status.wait());
        QCOMPARE(status.result(), expected);
    }
    const auto requests = stub.requests();
    // Each status call asks the service afresh: two directions give two GETs.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(requests.first().path, u"/api/tags"_s);
}

void TestLocalTranslation::statusWithoutServer()
{
    OllamaEngine::Options options;
    // Nothing listens on this port, so every request is refused at once.
    options.address = QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort()));
    ManualClock clock;
    OllamaEngine engine(clock, options);
    // A service that cannot be reached reports the languages as unsupported, not as an error.
    QCOMPARE(QCoro::waitFor(engine.status(u"en"_s, u"zh-Hans"_s)), LanguageStatus::unsupported);

    auto session = engine.makeSession(kEnToZh);
    const std::optional<Error> error = QCoro::waitFor(session->prepareTranslation());
    QVERIFY(error);
    QVERIFY(!error->description.isEmpty());
    // The user-facing text differs from the diagnostic description and names the connection
    // problem.
    QCOMPARE(error->localizedDescription(), u"无法连接本机的翻译服务，请确认它已经启动。"_s);
    const TranslateResult result = QCoro::waitFor(session->translate(u"Hello"_s));
    // Translating still fails cleanly after preparation could not reach the service.
    QVERIFY(result.error);
}

void TestLocalTranslation::prepareWhenInstalled()
{
    LocalEngineStub stub;
    stub.setModels({kModel});
    ManualClock clock;
    auto engine = stub.makeEngine(clock);
    auto session = engine->makeSession(kZhToEn);
    QCOMPARE(session->configuration(), kZhToEn);
    QCOMPARE(QCoro::waitFor(session->prepareTranslation()), std::nullopt);
    // An installed model needs no pull.
    QVERIFY(stub.requests(u"/api/pull"_s).isEmpty());
}

void TestLocalTranslation::preparePullsMissingModel()
{
    LocalEngineStub stub;
    ManualClock clock;
    auto engine = stub.makeEngine(clock);
    // Before preparation the model is missing, so the languages are only supported.
    QCOMPARE(QCoro::waitFor(engine->status(u"en"_s, u"zh-Hans"_s)), LanguageStatus::supported);

    auto session = engine->makeSession(kEnToZh);
    QCOMPARE(QCoro::waitFor(session->prepareTranslation()), std::nullopt);
    const auto pulls = stub.requests(u"/api/pull"_s);
    QCOMPARE(pulls.size(), 1);
    QCOMPARE(pulls.first().method, QByteArray("POST"));
    // The pull names the model and turns streaming off, so one reply carries the outcome.
    QCOMPARE(pulls.first().json.value(u"model"_s).toString(), kModel);
    QCOMPARE(pulls.first().json.value(u"stream"_s), QJsonValue(false));
    // After a successful pull the stub lists the model, so the status becomes installed.
    QCOMPARE(QCoro::waitFor(engine->status(u"en"_s, u"zh-Hans"_s)), LanguageStatus::installed);
}

void TestLocalTranslation::prepareFailures_data()
{
    QTest::addColumn<bool>("pullSucceeds");
    QTest::addColumn<Behaviour>("pull");
    QTest::addColumn<QString>("shown");
    const QString notFetched = u"本机的翻译服务没能下载所需的翻译模型。"_s;
    // The stub answers but reports that the pull failed.
    QTest::newRow("service refuses") << false << Behaviour() << notFetched;
    QTest::newRow("error status") << true << Behaviour::error(500) << notFetched;
    // A reply that reports a status other than success is a failure too.
    QTest::newRow("not finished") << true << Behaviour::raw(R"({"status":"pulling manifest"})") << notFetched;
    QTest::newRow("malformed JSON") << true << Behaviour::malformed() << notFetched;
    // Only the time-out gets its own message; every other failure shares the not-fetched one.
    QTest::newRow("never answers") << true << Behaviour::silent()
                                   << u"本机的翻译服务没有在规定时间内响应。"_s;
}

void TestLocalTranslation::prepareFailures()
{
    QFETCH(bool, pullSucceeds);
    QFETCH(Behaviour, pull);
    QFETCH(QString, shown);
    LocalEngineStub stub;
    stub.setPullSucceeds(pullSucceeds);
    stub.setBehaviour(u"/api/pull"_s, pull);
    OllamaEngine::Options options = stub.engineOptions();
    // A short time-out, reached by moving the manual clock rather than by waiting.
    options.pullTimeout = 300ms;
    ManualClock clock;
    OllamaEngine engine(clock, options);

    PendingTask<std::optional<Error>> preparing(engine.makeSession(kEnToZh)->prepareTranslation());
    // Only a silent service needs the clock moved; the others answer by themselves.
    if (!pull.answers) {
        QTRY_COMPARE_WITH_TIMEOUT(stub.requests(u"/api/pull"_s).size(), 1, 10000);
        moveUpTo(clock, options.pullTimeout, preparing);
    }
    QVERIFY(preparing.wait());
    const std::optional<Error> &error = preparing.result();
    QVERIFY(error);
    QVERIFY(!error->description.isEmpty());
    // The user reads what went wrong in Chinese, never the diagnostic.
    QCOMPARE(error->localizedDescription(), shown);
    // A failed pull is not retried.
    QCOMPARE(stub.requests(u"/api/pull"_s).size(), 1);
}

void TestLocalTranslation::translateSendsOneChat()
{
    LocalEngineStub stub;
    stub.setModels({kModel});
    stub.setChatReply(
        [](const QString &text, const QString &) { return u"\n  你好，⟪QVR_TERM_0⟫ \n"_s + text.left(0); });
    ManualClock clock;
    auto engine = stub.makeEngine(clock);
    auto session = engine->makeSession(kEnToZh);

    // The marked placeholder must pass through unchanged in both directions.
    const TranslateResult result = QCoro::waitFor(session->translate(u"Hello, ⟪QVR_TERM_0⟫"_s));
    QVERIFY2(!result.error, qPrintable(result.error ? result.error->description : QString()));
    QCOMPARE(result.targetText, u"你好，⟪QVR_TERM_0⟫"_s);

    const auto chats = stub.requests(u"/api/chat"_s);
    QCOMPARE(chats.size(), 1);
    const QJsonObject body = chats.first().json;
    QCOMPARE(body.value(u"model"_s).toString(), kModel);
    QCOMPARE(body.value(u"stream"_s), QJsonValue(false));
    // Temperature 0 and streaming off ask for one whole reply; the two messages are the system
    // prompt and the text.
    QCOMPARE(body.value(u"options"_s).toObject().value(u"temperature"_s).toDouble(), 0.0);
    QCOMPARE(body.value(u"messages"_s).toArray().size(), 2);
    QCOMPARE(chats.first().userMessage(), u"Hello, ⟪QVR_TERM_0⟫"_s);
    const QString prompt = chats.first().systemMessage();
    // The prompt names both languages and tells the model about the placeholder brackets.
    QVERIFY(prompt.contains(u"from English into Simplified Chinese"_s));
    QVERIFY(prompt.contains(u"⟪"_s) && prompt.contains(u"⟫"_s));

    // The other direction names the languages the other way round.
    QCoro::waitFor(engine->makeSession(kZhToEn)->translate(u"你好"_s));
    QVERIFY(stub.requests(u"/api/chat"_s)
                .last()
                .systemMessage()
                .contains(u"from Simplified Chinese into English"_s));
}

void TestLocalTranslation::translateFailures_data()
{
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<Behaviour>("chat");
    // A word the description must hold, so each row fails for its own reason; the huge
    // reply gets time enough that only its size can stop it.
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<int>("timeoutMs");
    const QStringList installed{kModel};
    // With no model installed the service's own not-found answer reaches the description.
    QTest::newRow("model missing") << QStringList() << Behaviour() << u"not found"_s << 300;
    // The description carries the status code and the stub's reason text.
    QTest::newRow("error status") << installed << Behaviour::error(500) << u"HTTP 500: stub failure"_s << 300;
    QTest::newRow("malformed JSON") << installed << Behaviour::raw(R"({"message":{"content":"半)")
                                    << u"JSON"_s << 300;
    // A reply without a usable message is reported as bad JSON, as are the null and non-text rows
    // below.
    QTest::newRow("no message") << installed << Behaviour::raw(R"({"done":true})") << u"JSON"_s << 300;
    QTest::newRow("message null") << installed << Behaviour::raw(R"({"message":null})") << u"JSON"_s << 300;
    QTest::newRow("content null") << installed
                                  << Behaviour::raw(R"({"message":{"role":"assistant","content":null}})")
                                  << u"JSON"_s << 300;
    QTest::newRow("content not text")
        << installed << Behaviour::raw(R"({"message":{"content":42}})") << u"JSON"_s << 300;
    // Content of whitespace alone counts as empty.
    QTest::newRow("empty content") << installed << Behaviour::raw(R"({"message":{"content":"  \n "}})")
                                   << u"empty"_s << 300;
    QTest::newRow("empty body") << installed << Behaviour::raw("") << u"JSON"_s << 300;
    // The description quotes the configured time-out, so 300 ms here follows from timeoutMs.
    QTest::newRow("never answers") << installed << Behaviour::silent() << u"within 300 ms"_s << 300;
    QTest::newRow("too slow") << installed << Behaviour::slow(2000) << u"within 300 ms"_s << 300;
    QTest::newRow("huge body") << installed << Behaviour::huge(6 * 1024 * 1024) << u"larger than"_s << 10000;
}

void TestLocalTranslation::translateFailures()
{
    QFETCH(QStringList, models);
    QFETCH(Behaviour, chat);
    QFETCH(QString, mentions);
    QFETCH(int, timeoutMs);
    LocalEngineStub stub;
    stub.setModels(models);
    stub.setBehaviour(u"/api/chat"_s, chat);
    OllamaEngine::Options options = stub.engineOptions();
    // Each row sets its own time-out on the options before the engine is built.
    options.translateTimeout = std::chrono::milliseconds(timeoutMs);
    ManualClock clock;
    OllamaEngine engine(clock, options);

    PendingTask<TranslateResult> translating(engine.makeSession(kEnToZh)->translate(u"Hello"_s));
    // Only the time-out ends a service that is silent or answers too late.
    if (!chat.answers || chat.delayMs > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(stub.requests(u"/api/chat"_s).size(), 1, 10000);
        // The clock reaches the full time-out, so the translation must end with an error.
        moveUpTo(clock, options.translateTimeout, translating);
    }
    QVERIFY(translating.wait());
    const TranslateResult &result = translating.result();
    QVERIFY(result.error);
    QVERIFY2(result.error->description.contains(mentions), qPrintable(result.error->description));
    // A failed translation gives no partial text.
    QVERIFY(result.targetText.isEmpty());
}

void TestLocalTranslation::translateWithoutLanguages()
{
    LocalEngineStub stub;
    stub.setModels({kModel});
    ManualClock clock;
    auto engine = stub.makeEngine(clock);
    // Without a source language the prompt cannot name it, so both calls fail.
    const Configuration noSource{std::nullopt, u"en"_s};
    QVERIFY(QCoro::waitFor(engine->makeSession(noSource)->translate(u"你好"_s)).error);
    // The optional holds an error, so it tests true.
    QVERIFY(QCoro::waitFor(engine->makeSession(noSource)->prepareTranslation()));
    // Neither call reached the service.
    QVERIFY(stub.requests().isEmpty());
}

void TestLocalTranslation::sessionMayGoWhileWaiting()
{
    LocalEngineStub stub;
    stub.setModels({kModel});
    stub.holdNext(u"/api/chat"_s);
    ManualClock clock;
    auto engine = stub.makeEngine(clock);
    auto session = engine->makeSession(kEnToZh);
    QCoro::Task<TranslateResult> pending = session->translate(u"Hello"_s);
    // The session and the engine both go while the chat request is still held.
    session.reset();
    engine.reset();
    // Waits until the stub holds the request before letting it through.
    QTRY_COMPARE(stub.heldCount(), 1);
    stub.releaseHeld();
    const TranslateResult result = QCoro::waitFor(pending);
    // The pending task still completes with the stub's reply after its engine is gone.
    QCOMPARE(result.targetText, u"[translated] Hello"_s);
}

// The engine runs on an event loop without a GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestLocalTranslation)
#include "tst_localtranslation.moc"
