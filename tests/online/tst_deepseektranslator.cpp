// The DeepSeek client against a loopback stand-in of the service: the bytes it sends,
// how it reads every kind of reply, and how it gives up.

#include "online/DeepSeekTranslator.h"
#include "support/DeepSeekStub.h"
#include "support/ManualClock.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The system prompt expected whenever the caller's prompt is empty or blank; the expected request
// bodies spell it out inline.
const QString kBuiltInPrompt =
    u"你是一个专业翻译助手。只返回最终译文，不要解释，不要加引号，不要补充说明。"_s;
// A made-up key, checked to be trimmed and sent as a bearer token, and never printed on failure.
const QString kFakeKey = u"sk-fake-0123456789"_s;
} // namespace

// Declared so these types can serve as table columns read with QFETCH.
Q_DECLARE_METATYPE(std::optional<DeepSeekTranslationContext>)
Q_DECLARE_METATYPE(TranslationDirectionMode)
Q_DECLARE_METATYPE(StubReply)

class TestDeepSeekTranslator : public QObject
{
    Q_OBJECT

private:
    // Created in init and deleted in cleanup, so each test function gets its own server and
    // network session with no replies left over.
    DeepSeekStub *m_stub = nullptr;
    QNetworkAccessManager *m_session = nullptr;
    // The time-outs end only when a test moves this clock past them.
    ManualClock m_clock;

    // Returned by value, so each call site gets its own translator sharing the test's clock,
    // session and server address; 5 s is the time-out unless a test passes another.
    DeepSeekTranslator client(std::chrono::milliseconds timeout = 5s)
    {
        DeepSeekTranslator translator(m_clock, m_session, m_stub->baseUrl());
        translator.setTimeout(timeout);
        return translator;
    }

    // Starts an English-to-Chinese call with the fake key, a fixed model, an empty system prompt
    // and no context, and returns the task without waiting on it.
    static QCoro::Task<DeepSeekResult<QString>> translateHello(const DeepSeekTranslator &translator,
                                                               const QString &text = u"Hello"_s)
    {
        return translator.translate(text, TranslationDirectionMode::englishToChinese, kFakeKey,
                                    u"deepseek-v4-flash"_s, {}, std::nullopt);
    }

    // Whether the request's body has gone out whole, by its upload progress.
    static bool uploaded(const QSignalSpy &progress)
    {
        // Progress rows are (bytesSent, bytesTotal); requiring a non-zero total keeps a report of
        // 0 of 0 from counting as finished.
        return !progress.isEmpty() && progress.last().at(0).toLongLong() > 0
            && progress.last().at(0).toLongLong() == progress.last().at(1).toLongLong();
    }

    DeepSeekResult<QString> translateOnce(const DeepSeekTranslator &translator,
                                          const QString &text = u"Hello"_s)
    {
        // waitForTask gives nullopt when the task never ends; that case becomes a transport
        // failure with a readable message, so later checks fail instead of reading an empty
        // optional.
        std::optional<DeepSeekResult<QString>> result = waitForTask(translateHello(translator, text));
        if (!result)
            return DeepSeekFailure::transport(QNetworkReply::UnknownNetworkError,
                                              u"test: the call never ended"_s);
        return *result;
    }

private Q_SLOTS:
    void init()
    {
        m_stub = new DeepSeekStub(this);
        m_session = new QNetworkAccessManager(this);
    }

    void cleanup()
    {
        delete m_stub;
        m_stub = nullptr;
        delete m_session;
        m_session = nullptr;
    }

    void requestBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TranslationDirectionMode>("direction");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("systemPrompt");
        QTest::addColumn<std::optional<DeepSeekTranslationContext>>("context");
        QTest::addColumn<QString>("expectedBody");

        // Key and model arrive padded and must go out trimmed; an empty prompt yields the built-in
        // one, and with no context the user message is the direction's instruction followed by the
        // text.
        QTest::newRow("whole text, built-in prompt")
            << u"Hello, world"_s << TranslationDirectionMode::englishToChinese
            << u" \t"_s + kFakeKey + u" \n"_s << u"  deepseek-v4-flash\n"_s << QString()
            << std::optional<DeepSeekTranslationContext>()
            << uR"({"model":"deepseek-v4-flash","messages":[{"role":"system","content":"你是一个专业翻译助手。只返回最终译文，不要解释，不要加引号，不要补充说明。"},{"role":"user","content":"把下面内容准确翻译成简体中文。不要保留英文原文，不要解释，只返回译文。\n\n原文：\nHello, world"}],"stream":false})"_s;

        // The text goes out exactly as given: surrounding white space, quotes, slashes,
        // tabs and control characters included.
        QTest::newRow("whole text, custom prompt, auto")
            << u"  spaced \"quoted\" \\ path/a\tb"_s + QChar(1) + u" \n"_s << TranslationDirectionMode::auto_
            << kFakeKey << u"deepseek-v4-pro"_s << u"\n  Translate tersely.  \n"_s
            << std::optional<DeepSeekTranslationContext>()
            // (An ordinary literal: moc misreads escaped quotes inside raw strings.)
            << u"{\"model\":\"deepseek-v4-pro\",\"messages\":[{\"role\":\"system\",\"content\":\"Translate "
               u"tersely.\"},"
               u"{\"role\":\"user\",\"content\":\"自动判断原文语言后完成翻译。只返回译文。\\n\\n原文：\\n"
               u"  spaced \\\"quoted\\\" \\\\ path/a\\tb\\u0001 \\n\"}],\"stream\":false}"_s;

        // With context, the system prompt is the trimmed custom prompt plus a paragraph about
        // context, and the user message gives the whole source, the whole reference translation
        // and then the current line.
        QTest::newRow("line, custom prompt")
            << u"第二行"_s << TranslationDirectionMode::chineseToEnglish << kFakeKey << u"deepseek-v4-flash"_s
            << u"  简洁地翻译。\n"_s
            << std::optional<DeepSeekTranslationContext>({u"第一行\n第二行"_s, u"Line one\nLine two"_s})
            << uR"({"model":"deepseek-v4-flash","messages":[{"role":"system","content":"简洁地翻译。\n\n你会拿到当前片段所在的整段原文与整段参考译文。请优先保持术语、语气和上下文一致，只返回当前片段的最终译文。"},{"role":"user","content":"把下面内容准确翻译成英文。不要原样返回中文，不要解释，只返回译文。\n\n整段原文：\n第一行\n第二行\n\n整段参考译文：\nLine one\nLine two\n\n当前片段原文：\n第二行"}],"stream":false})"_s;

        // A prompt of only white space counts as none, so the built-in prompt is used and the
        // context paragraph is still appended.
        QTest::newRow("line, blank prompt gives the built-in one")
            << u"Line two"_s << TranslationDirectionMode::englishToChinese << kFakeKey
            << u"deepseek-v4-flash"_s << u" \n\t "_s
            << std::optional<DeepSeekTranslationContext>({u"Line one\nLine two"_s, u"第一行\n第二行"_s})
            << uR"({"model":"deepseek-v4-flash","messages":[{"role":"system","content":"你是一个专业翻译助手。只返回最终译文，不要解释，不要加引号，不要补充说明。\n\n你会拿到当前片段所在的整段原文与整段参考译文。请优先保持术语、语气和上下文一致，只返回当前片段的最终译文。"},{"role":"user","content":"把下面内容准确翻译成简体中文。不要保留英文原文，不要解释，只返回译文。\n\n整段原文：\nLine one\nLine two\n\n整段参考译文：\n第一行\n第二行\n\n当前片段原文：\nLine two"}],"stream":false})"_s;
    }

    void requestBytes()
    {
        QFETCH(QString, text);
        QFETCH(TranslationDirectionMode, direction);
        QFETCH(QString, apiKey);
        QFETCH(QString, model);
        QFETCH(QString, systemPrompt);
        QFETCH(std::optional<DeepSeekTranslationContext>, context);
        QFETCH(QString, expectedBody);

        // The reply's content is padded, and the result must come back trimmed to the bare
        // translation.
        m_stub->enqueue(StubReply::chat(u" \n 你好 \n"_s));
        const std::optional<DeepSeekResult<QString>> result =
            waitForTask(client().translate(text, direction, apiKey, model, systemPrompt, context));
        QVERIFY(result);
        QVERIFY(result->ok());
        QCOMPARE(result->value(), u"你好"_s);

        // Exactly one POST must reach the chat path, with a JSON content type and the trimmed key
        // as a bearer token.
        QCOMPARE(m_stub->requests().size(), 1);
        const StubRequest &request = m_stub->requests().first();
        QCOMPARE(request.method, QByteArrayLiteral("POST"));
        QCOMPARE(request.path, u"/chat/completions"_s);
        QCOMPARE(request.header("Content-Type"), QByteArrayLiteral("application/json"));
        // Compared as a Boolean so that a failure never prints the key.
        QVERIFY(request.header("Authorization") == "Bearer " + kFakeKey.toUtf8());
        // Compared byte for byte, so key order, escaping and the trailing stream flag are all
        // fixed by the rows above.
        QCOMPARE(request.body, expectedBody.toUtf8());
    }

    void refusesWithoutKeyOrModel_data()
    {
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("expected");

        // Key and model are trimmed before the check, so white space alone counts as missing.
        QTest::newRow("blank key") << u" \n\t"_s << u"deepseek-v4-flash"_s
                                   << u"还没有填写 DeepSeek API Key。"_s;
        QTest::newRow("blank model") << kFakeKey << u"  \n"_s << u"还没有填写 DeepSeek 模型名。"_s;
        // When both are missing only the key is reported, so the key is checked first.
        QTest::newRow("both blank: the key first")
            << QString() << QString() << u"还没有填写 DeepSeek API Key。"_s;
    }

    void refusesWithoutKeyOrModel()
    {
        QFETCH(QString, apiKey);
        QFETCH(QString, model);
        QFETCH(QString, expected);

        const auto result = waitForTask(client().translate(
            u"Hello"_s, TranslationDirectionMode::englishToChinese, apiKey, model, {}, std::nullopt));
        QVERIFY(result);
        QVERIFY(!result->ok());
        QCOMPARE(result->failure().source, DeepSeekFailure::Source::client);
        QCOMPARE(result->failure().message(), expected);
        // These refusals come before any traffic, so the server must see no request.
        QVERIFY(m_stub->requests().isEmpty());
    }

    void replies_data()
    {
        QTest::addColumn<StubReply>("reply");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("expected"); // the translation, or the failure's message
        QTest::addColumn<int>("source"); // DeepSeekFailure::Source when it fails

        // Sources are held as int so that rows which succeed can put -1 in that column.
        const int client = int(DeepSeekFailure::Source::client);
        const int decoding = int(DeepSeekFailure::Source::decoding);
        // The message expected when an error reply carries no usable error text.
        const QString fallback = u"DeepSeek 请求失败：请求没有成功返回。"_s;

        // Extra fields at any level are ignored; only the message content inside a choice is read.
        QTest::newRow("unknown keys ignored") << StubReply::json(
            200,
            R"({"id":"x","usage":{"total_tokens":3},"choices":[{"index":0,"message":{"role":"assistant","content":"好","extra":[1]}}]})")
                                              << true << u"好"_s << -1;
        // Only the first choice's content is returned, even when a later choice has content of its
        // own.
        QTest::newRow("only the first choice is taken") << StubReply::json(
            200, R"({"choices":[{"message":{"content":"一"}},{"message":{"content":"二"}}]})")
                                                        << true << u"一"_s << -1;
        // Success is the status range 200 to 299: 299 succeeds here and 300 fails below.
        QTest::newRow("status 299 is success")
            << StubReply::json(299, R"({"choices":[{"message":{"content":"行"}}]})") << true << u"行"_s << -1;

        // An empty choice list and blank content are both an empty result, reported as a client
        // failure rather than a decoding one.
        QTest::newRow("empty choices")
            << StubReply::json(200, R"({"choices":[]})") << false << u"DeepSeek 返回了空结果。"_s << client;
        QTest::newRow("blank content")
            << StubReply::chat(u" \n\t "_s) << false << u"DeepSeek 返回了空结果。"_s << client;
        // Null or non-string content, missing choices, a non-object message and a non-JSON body
        // are decoding failures whose text is only required to be non-empty.
        QTest::newRow("null content") << StubReply::json(200, R"({"choices":[{"message":{"content":null}}]})")
                                      << false << QString() << decoding;
        QTest::newRow("content of wrong type")
            << StubReply::json(200, R"({"choices":[{"message":{"content":42}}]})") << false << QString()
            << decoding;
        QTest::newRow("missing choices")
            << StubReply::json(200, R"({"id":"x"})") << false << QString() << decoding;
        QTest::newRow("message of wrong type")
            << StubReply::json(200, R"({"choices":[{"message":"hi"}]})") << false << QString() << decoding;
        // The first choice is fine, yet a malformed later one still fails decoding, so every
        // choice is checked.
        QTest::newRow("a later choice malformed")
            << StubReply::json(200, R"({"choices":[{"message":{"content":"一"}},{"message":{}}]})") << false
            << QString() << decoding;
        QTest::newRow("not json with status 200")
            << StubReply::json(200, "<html>ok</html>") << false << QString() << decoding;

        // The error reply's message is trimmed and appended to the request-failed prefix.
        QTest::newRow("401 with a message")
            << StubReply::error(401, u" bad "_s) << false << u"DeepSeek 请求失败：bad"_s << client;
        QTest::newRow("300 is no success")
            << StubReply::error(300, u"multiple"_s) << false << u"DeepSeek 请求失败：multiple"_s << client;
        // An HTML body, a blank or null message, an error given as a bare string and an empty body
        // all fall back to the generic message.
        StubReply html = StubReply::json(500, "<html><body>Internal Server Error</body></html>");
        html.contentType = "text/html";
        QTest::newRow("500 with html") << html << false << fallback << client;
        QTest::newRow("blank error message")
            << StubReply::error(400, u"  \n "_s) << false << fallback << client;
        QTest::newRow("null error message")
            << StubReply::json(402, R"({"error":{"message":null}})") << false << fallback << client;
        QTest::newRow("error of another shape")
            << StubReply::json(503, R"({"error":"overloaded"})") << false << fallback << client;
        QTest::newRow("empty error body") << StubReply::json(502, {}) << false << fallback << client;
    }

    void replies()
    {
        QFETCH(StubReply, reply);
        QFETCH(bool, succeeds);
        QFETCH(QString, expected);
        QFETCH(int, source);

        m_stub->enqueue(reply);
        // Each row enqueues one reply and makes one call, so exactly one request must reach the
        // server.
        const DeepSeekResult<QString> result = translateOnce(client());
        QCOMPARE(m_stub->requests().size(), 1);
        QCOMPARE(result.ok(), succeeds);
        if (succeeds) {
            QCOMPARE(result.value(), expected);
            return;
        }
        QCOMPARE(int(result.failure().source), source);
        if (expected.isEmpty())
            QVERIFY2(!result.failure().message().isEmpty(), "a decoding failure says what went wrong");
        else
            QCOMPARE(result.failure().message(), expected);
    }

    // Each misbehaving server ends the call with a failure, within the time-out. Only the
    // silent server waits for it; the others end before the clock moves, so the size cap,
    // not the clock, ends them.
    void misbehavingServers_data()
    {
        QTest::addColumn<StubReply>("reply");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("timeoutMs");

        // Only this row has a short time-out; the rows that get 30 s never reach it, since the
        // clock does not move for them.
        QTest::newRow("accepts and never answers")
            << StubReply::never() << int(DeepSeekFailure::Source::transport) << u"请求超时。"_s << 400;
        // Six megabytes, whether or not the size is announced in advance, must be refused as no
        // valid response.
        QTest::newRow("several megabytes, announced")
            << StubReply::huge(6 * 1024 * 1024, true) << int(DeepSeekFailure::Source::client)
            << u"DeepSeek 没有返回有效响应。"_s << 30000;
        QTest::newRow("several megabytes, unannounced")
            << StubReply::huge(6 * 1024 * 1024, false) << int(DeepSeekFailure::Source::client)
            << u"DeepSeek 没有返回有效响应。"_s << 30000;
        // A body cut off partway ends as a transport failure; its message is only required to be
        // non-empty.
        QTest::newRow("truncated body") << StubReply::truncated(StubReply::chat(u"一段完整的译文"_s).body)
                                        << int(DeepSeekFailure::Source::transport) << QString() << 30000;
    }

    void misbehavingServers()
    {
        QFETCH(StubReply, reply);
        QFETCH(int, source);
        QFETCH(QString, expected);
        QFETCH(int, timeoutMs);

        m_stub->enqueue(reply);
        const std::chrono::milliseconds timeout(timeoutMs);
        PendingTask<DeepSeekResult<QString>> call(translateHello(client(timeout)));
        // Only the silent server is driven by the clock; the other rows go straight to the wait.
        if (reply.kind == StubReply::Kind::never) {
            // The call's reply is found as a child of the session, where QNetworkAccessManager
            // parents its replies; its upload progress shows when the request has gone out whole.
            QSignalSpy sent(m_session->findChild<QNetworkReply *>(), &QNetworkReply::uploadProgress);
            // Only the time-out ends the call: not a moment before it has run out. It counts
            // idle time, from the request's last byte.
            QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests().size(), 1, 10000);
            // The idle time-out counts from the request's last byte, so the clock may move only
            // once the upload is complete.
            QTRY_VERIFY_WITH_TIMEOUT(uploaded(sent), 10000);
            // One millisecond short of the time-out, even after pending events run, the call must
            // still be open; the last millisecond then ends it.
            m_clock.advance(timeout - 1ms);
            QCoreApplication::processEvents();
            QVERIFY(!call.isDone());
            m_clock.advance(1ms);
        }
        // wait returns false if the call never ends, so a client that ignores the time-out fails
        // here.
        QVERIFY(call.wait());
        const DeepSeekResult<QString> &result = call.result();
        QVERIFY(!result.ok());
        QCOMPARE(int(result.failure().source), source);
        QVERIFY(!result.failure().message().isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(result.failure().message(), expected);
    }

    // The key rides in a header, so it must not follow a redirect to another origin.
    void redirectToAnotherOriginIsNotFollowed()
    {
        // A second server on another port, with a reply ready, so a followed redirect would show
        // up in its request log.
        DeepSeekStub elsewhere;
        elsewhere.enqueue(StubReply::chat(u"好"_s));
        QUrl target = elsewhere.baseUrl();
        target.setPath(u"/chat/completions"_s);
        m_stub->enqueue(StubReply::redirect(307, target));

        const DeepSeekResult<QString> result = translateOnce(client());
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().message(), u"DeepSeek 请求失败：请求没有成功返回。"_s);
        // Only the first server is asked, and the redirect ends the call with the generic failure
        // message.
        QCOMPARE(m_stub->requests().size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void connectionRefused()
    {
        // Listening on port 0 picks a free port; once the server is closed nothing listens there,
        // so the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();

        DeepSeekTranslator translator(m_clock, m_session, QUrl(u"http://127.0.0.1:%1"_s.arg(port)));
        translator.setTimeout(2s);
        const DeepSeekResult<QString> result = translateOnce(translator);
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().source, DeepSeekFailure::Source::transport);
        // The failure keeps the network error code, not only a message.
        QCOMPARE(result.failure().networkError, QNetworkReply::ConnectionRefusedError);
        QVERIFY(!result.failure().message().isEmpty());
    }

    void fetchModelsFiltersAndSorts()
    {
        // The list mixes a capitalised name, another vendor's model and a duplicate; only names
        // starting with lower-case "deepseek" are kept, sorted, with the duplicate kept.
        m_stub->enqueue(
            StubReply::models({u"deepseek-v4-pro"_s, u"DeepSeek-Legacy"_s, u"gpt-4o"_s,
                               u"deepseek-v4-flash"_s, u"deepseek-chat"_s, u"deepseek-v4-flash"_s}));
        // The key is trimmed here too before it goes into the header.
        const auto result = waitForTask(client().fetchModels(u"\n "_s + kFakeKey + u"  "_s));
        QVERIFY(result);
        QVERIFY(result->ok());
        QCOMPARE(result->value(),
                 QStringList({u"deepseek-chat"_s, u"deepseek-v4-flash"_s, u"deepseek-v4-flash"_s,
                              u"deepseek-v4-pro"_s}));

        QCOMPARE(m_stub->requests().size(), 1);
        const StubRequest &request = m_stub->requests().first();
        QCOMPARE(request.method, QByteArrayLiteral("GET"));
        QCOMPARE(request.path, u"/models"_s);
        QVERIFY(request.header("Authorization") == "Bearer " + kFakeKey.toUtf8());
        // A GET with no body carries no Content-Type header.
        QVERIFY(!request.hasHeader("Content-Type"));
        QVERIFY(request.body.isEmpty());
    }

    void fetchModelsFailures_data()
    {
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<StubReply>("reply");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("expected");

        // A blank key is refused before any request, so the enqueued default reply is never
        // served.
        QTest::newRow("blank key") << u"  "_s << StubReply() << false << 0
                                   << int(DeepSeekFailure::Source::client)
                                   << u"还没有填写 DeepSeek API Key。"_s;
        QTest::newRow("401") << kFakeKey << StubReply::error(401, u"Authentication Fails"_s) << false << 1
                             << int(DeepSeekFailure::Source::client)
                             << u"DeepSeek 请求失败：Authentication Fails"_s;
        // A model entry without an id is a decoding failure; it is not skipped.
        QTest::newRow("model without id")
            << kFakeKey << StubReply::json(200, R"({"data":[{"object":"model"}]})") << false << 1
            << int(DeepSeekFailure::Source::decoding) << QString();
        // An empty model list succeeds with an empty result, unlike a chat reply with no choices.
        QTest::newRow("empty list") << kFakeKey << StubReply::models({}) << true << 1 << -1 << QString();
    }

    void fetchModelsFailures()
    {
        QFETCH(QString, apiKey);
        QFETCH(StubReply, reply);
        QFETCH(bool, succeeds);
        QFETCH(int, requests);
        QFETCH(int, source);
        QFETCH(QString, expected);

        m_stub->enqueue(reply);
        const auto result = waitForTask(client().fetchModels(apiKey));
        QVERIFY(result);
        QCOMPARE(m_stub->requests().size(), requests);
        QCOMPARE(result->ok(), succeeds);
        if (succeeds) {
            QVERIFY(result->value().isEmpty());
            return;
        }
        QCOMPARE(int(result->failure().source), source);
        if (!expected.isEmpty())
            QCOMPARE(result->failure().message(), expected);
    }

    void baseAddress_data()
    {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QUrl>("expected");

        const QUrl publicApi(u"https://api.deepseek.com"_s);
        QTest::newRow("unset") << QByteArray() << publicApi;
        QTest::newRow("loopback http")
            << QByteArray("http://127.0.0.1:8123") << QUrl(u"http://127.0.0.1:8123"_s);
        QTest::newRow("localhost http")
            << QByteArray("http://localhost:9/v1") << QUrl(u"http://localhost:9/v1"_s);
        QTest::newRow("other https") << QByteArray("https://gateway.example/v1")
                                     << QUrl(u"https://gateway.example/v1"_s);
        // The key would cross the network in clear.
        QTest::newRow("remote http refused") << QByteArray("http://gateway.example") << publicApi;
        // Plain http is accepted only for loopback hosts; remote http or another scheme falls back
        // to the public address with a warning.
        QTest::newRow("other scheme refused") << QByteArray("ftp://127.0.0.1") << publicApi;
    }

    void baseAddress()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QUrl, expected);

        // The variable is set for each row and cleared right after construction, so no row leaks
        // into later tests.
        if (environment.isEmpty())
            qunsetenv("QUORVANE_DEEPSEEK_BASE_URL");
        else
            qputenv("QUORVANE_DEEPSEEK_BASE_URL", environment);
        // Rows whose tag ends in "refused" expect a warning that names the variable.
        if (QByteArray(QTest::currentDataTag()).endsWith("refused"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"QUORVANE_DEEPSEEK_BASE_URL"_s));
        const DeepSeekTranslator translator(m_clock, m_session);
        qunsetenv("QUORVANE_DEEPSEEK_BASE_URL");
        QCOMPARE(translator.baseUrl(), expected);
        // A client built without an explicit time-out uses 60 s.
        QCOMPARE(translator.timeout(), 60000ms);
    }

    void basePathIsKept()
    {
        m_stub->enqueue(StubReply::chat(u"好"_s));
        QUrl base = m_stub->baseUrl();
        // A base path with a trailing slash is kept, and the endpoint is appended without a
        // doubled slash.
        base.setPath(u"/v1/"_s);
        DeepSeekTranslator translator(m_clock, m_session, base);
        QVERIFY(translateOnce(translator).ok());
        QCOMPARE(m_stub->requests().first().path, u"/v1/chat/completions"_s);
    }
};

QTEST_GUILESS_MAIN(TestDeepSeekTranslator)
#include "tst_deepseektranslator.moc"
