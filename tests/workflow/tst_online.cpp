// The workflow's online path against a loopback stand-in of the DeepSeek service: which
// requests go out and in what order, what the workflow publishes, and every failure row.

#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "support/DeepSeekStub.h"
#include "support/Fakes.h"
#include "support/ManualClock.h"
#include "support/PendingTask.h"
#include "support/StagedWorkflow.h"
#include "support/TestServices.h"
#include "workflow/AppWorkflow.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The key the fake keyring holds; failures() checks that no alert text ever contains it.
const QString kFakeKey = u"sk-fake-workflow-key"_s;
// The system message expected when no deepseekSystemPrompt setting is stored, which init
// guarantees.
const QString kBuiltInPrompt =
    u"你是一个专业翻译助手。只返回最终译文，不要解释，不要加引号，不要补充说明。"_s;
// For per-line requests, this sentence is appended to the system prompt after a blank line.
const QString kContextSentence =
    u"你会拿到当前片段所在的整段原文与整段参考译文。请优先保持术语、语气和上下文一致，只返回当前片段的最终译文。"_s;
// The user-message preamble for English to Chinese, the direction init fixes for every test.
const QString kToChinese = u"把下面内容准确翻译成简体中文。不要保留英文原文，不要解释，只返回译文。"_s;
// The alert text expected when the connectivity monitor reports the machine offline.
const QString kOfflineMessage = u"DeepSeek 需要联网调用。请先联网，或把翻译方式切回系统翻译。"_s;

// Builds the expected user message for a whole-text request; for "Hello there" this gives exactly
// the user content spelled out in oneLineIsOneRequest.
QString wholeTextPrompt(const QString &text)
{
    return kToChinese + u"\n\n原文：\n"_s + text;
}

// Builds the expected user message for one line: the whole source, the whole-text reply as the
// reference translation, then the line itself, in that order and separated by blank lines.
QString linePrompt(const QString &whole, const QString &reference, const QString &line)
{
    return kToChinese + u"\n\n整段原文：\n"_s + whole + u"\n\n整段参考译文：\n"_s + reference
        + u"\n\n当前片段原文：\n"_s + line;
}

// The workflow with its published state writable, as a selection would leave it.
QStringList texts(const QList<OverlayTextSegment> &segments)
{
    // Collects segment texts in order, so published segments can be compared with a plain string
    // list.
    QStringList result;
    for (const OverlayTextSegment &segment : segments)
        result.append(segment.text);
    return result;
}

} // namespace

class TestOnlinePath : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init builds a fresh set of fakes per test and cleanup can drop it
    // only after the workflow that uses its services has been deleted.
    std::unique_ptr<TestServices> m_fakes;
    // The client's time-out ends only when a test moves this clock past it.
    ManualClock m_clock;
    // These are parented to the test object but deleted explicitly in cleanup, so every test
    // function starts with new instances and an empty stub queue.
    DeepSeekStub *m_stub = nullptr;
    QNetworkAccessManager *m_session = nullptr;
    ConnectivityMonitor *m_monitor = nullptr;
    DeepSeekTranslator *m_translator = nullptr;
    StagedWorkflow *m_workflow = nullptr;

    // Runs one DeepSeek translation to completion; the result is waitForTask's success flag, which
    // callers check with QVERIFY.
    bool translate(const QString &text) { return waitForTask(m_workflow->translateWithDeepSeek(text)); }

    // Gives the text each request asked to have translated, in arrival order; this shows which
    // lines went out and in what placeholder form.
    QStringList askedTexts() const
    {
        QStringList asked;
        for (const StubRequest &request : m_stub->requests())
            asked.append(request.askedText());
        return asked;
    }

private Q_SLOTS:
    void init()
    {
        m_fakes = std::make_unique<TestServices>();
        SettingsStore &settings = m_fakes->settings();
        // With these keys removed, defaults apply: the built-in model and prompt, the default
        // protected terms, and the default copy and pinning behaviour.
        for (const QString &key : {SettingsKeys::deepseekModel, SettingsKeys::deepseekSystemPrompt,
                                   SettingsKeys::protectedTermsRaw, SettingsKeys::copyMode,
                                   SettingsKeys::autoPinResultAfterTranslation})
            settings.remove(key);
        // A fixed direction, so the requests do not depend on the script of the test texts.
        settings.setString(SettingsKeys::translationDirectionMode, u"en_to_zh"_s);

        // Stored under the key store's own account name, so the workflow's key lookup finds
        // kFakeKey.
        m_fakes->secrets.items = {{DeepSeekKeyStore::account, kFakeKey}};

        m_stub = new DeepSeekStub(this);
        m_session = new QNetworkAccessManager(this);
        // A manual source lets tests set reachability themselves through applyReachability.
        m_monitor = new ConnectivityMonitor(ConnectivityMonitor::Source::manual, this);
        // The translator measures its time-out on m_clock, so the 400ms only elapses when a test
        // advances that clock.
        m_translator = new DeepSeekTranslator(m_clock, m_session, m_stub->baseUrl());
        m_translator->setTimeout(400ms);

        // A copy of the fake services with the monitor and translator replaced; the workflow uses
        // these instead of the defaults.
        AppWorkflow::Services services = m_fakes->services();
        services.connectivityMonitor = m_monitor;
        services.deepSeekTranslator = m_translator;
        m_workflow = new StagedWorkflow(services, this);
    }

    void cleanup()
    {
        // The workflow goes first because it refers to the translator, monitor and fake services;
        // the translator goes before the session it was given.
        delete m_workflow;
        delete m_translator;
        delete m_monitor;
        delete m_stub;
        delete m_session;
        m_fakes.reset();
    }

    // The whole text first, then each line with the whole text and its translation as
    // context, strictly one after another; the lines are published together at the end.
    void threeLinesSendFourRequestsInOrder()
    {
        const QStringList lines{u"Alpha one"_s, u"Beta two"_s, u"Gamma three"_s};
        m_workflow->setSelection(lines);
        const QString whole = m_workflow->sourceText();
        // The first reply is the whole-text translation, which becomes the reference in every line
        // prompt; delaying the second reply gives a parallel third request time to arrive early
        // and be caught.
        m_stub->enqueue(StubReply::chat(u"甲一\n乙二\n丙三"_s));
        m_stub->enqueue(StubReply::chat(u"甲一"_s).delayed(30));
        m_stub->enqueue(StubReply::chat(u"乙二"_s));
        m_stub->enqueue(StubReply::chat(u"丙三"_s));

        QStringList overlayStatuses;
        QStringList translationStatuses;
        QList<qsizetype> publishedLineCounts;
        connect(m_workflow, &AppWorkflow::overlayStatusChanged, this,
                [&] { overlayStatuses.append(m_workflow->overlayStatus()); });
        connect(m_workflow, &AppWorkflow::translationStatusChanged, this,
                [&] { translationStatuses.append(m_workflow->translationStatus()); });
        connect(m_workflow, &AppWorkflow::translatedSegmentsChanged, this,
                [&] { publishedLineCounts.append(m_workflow->translatedSegments().size()); });
        // Requests of one call never overlap: each arrives only after the one before it
        // was answered.
        int answered = 0;
        bool overlapped = false;
        connect(m_stub, &DeepSeekStub::requestReceived, this, [&] {
            // On the nth arrival, answered is n-1 and the stub must hold exactly n requests; for
            // example, a third request arriving while the second is still unanswered makes the
            // count 3 against an expected 2.
            overlapped = overlapped || m_stub->requests().size() != answered + 1;
            ++answered;
        });

        QVERIFY(translate(whole));

        const QList<StubRequest> &requests = m_stub->requests();
        QCOMPARE(requests.size(), 4);
        QVERIFY(!overlapped);
        // The whole-text request has only the built-in prompt, with no context sentence.
        QCOMPARE(requests.at(0).messageContent(0), kBuiltInPrompt);
        QCOMPARE(requests.at(0).messageContent(1), wholeTextPrompt(whole));
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(requests.at(i).path, u"/chat/completions"_s);
            QCOMPARE(requests.at(i).messageContent(0), kBuiltInPrompt + u"\n\n"_s + kContextSentence);
            QCOMPARE(requests.at(i).messageContent(1),
                     linePrompt(whole, u"甲一\n乙二\n丙三"_s, lines.at(i - 1)));
        }
        for (const StubRequest &request : requests) {
            // With the model setting removed, the default model is the first key of every body.
            QVERIFY(request.body.startsWith(R"({"model":"deepseek-v4-flash",)"));
            QVERIFY(request.header("Authorization") == "Bearer " + kFakeKey.toUtf8());
        }

        // Exactly two overlay changes: one at the start and one at the end, with nothing in
        // between for individual lines.
        QCOMPARE(overlayStatuses, QStringList({u"正在翻译"_s, u"翻译完成"_s}));
        QCOMPARE(m_workflow->activeResultProvider(), TranslationProvider::deepseek);
        QVERIFY(m_fakes->alerts.events.isEmpty());

        // Published through the result handlers.
        QCOMPARE(translationStatuses, QStringList({u"翻译中"_s, u"翻译完成"_s}));
        // A single publication with all three lines, rather than one per finished line.
        QCOMPARE(publishedLineCounts, QList<qsizetype>({3}));
        QCOMPARE(texts(m_workflow->translatedSegments()), QStringList({u"甲一"_s, u"乙二"_s, u"丙三"_s}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(m_workflow->translatedSegments().at(i).rect, m_workflow->sourceSegments().at(i).rect);
        QCOMPARE(m_workflow->translatedText(), u"甲一\n乙二\n丙三"_s);
    }

    // One line is one request without context; the settings choose model and prompt.
    void oneLineIsOneRequest()
    {
        // The model and prompt are padded with whitespace; the body below shows both trimmed, and
        // the padded reply is trimmed too.
        m_fakes->settings().setString(SettingsKeys::deepseekModel, u" deepseek-v4-pro "_s);
        m_fakes->settings().setString(SettingsKeys::deepseekSystemPrompt, u"\n  Translate tersely.\n"_s);
        m_workflow->setSelection({u"Hello there"_s});
        m_stub->enqueue(StubReply::chat(u"  你好  "_s));

        QVERIFY(translate(m_workflow->sourceText()));

        QCOMPARE(m_stub->requests().size(), 1);
        const StubRequest &request = m_stub->requests().first();
        // A byte-for-byte comparison, so it also fixes the key order and the "stream":false field.
        QCOMPARE(
            request.body,
            (uR"({"model":"deepseek-v4-pro","messages":[{"role":"system","content":"Translate tersely."},{"role":"user","content":"把下面内容准确翻译成简体中文。不要保留英文原文，不要解释，只返回译文。\n\n原文：\nHello there"}],"stream":false})"_s)
                .toUtf8());
        QCOMPARE(m_workflow->overlayStatus(), u"翻译完成"_s);

        // Published through the result handlers.
        QCOMPARE(m_workflow->translatedText(), u"你好"_s);
        QCOMPARE(m_workflow->translatedSegments().size(), 1);
        QCOMPARE(m_workflow->translatedSegments().first().text, u"你好"_s);
        QCOMPARE(m_workflow->translatedSegments().first().rect, m_workflow->sourceSegments().first().rect);
        QCOMPARE(m_workflow->translationStatus(), u"翻译完成"_s);
    }

    // The keyring may still be answering the read made at start (an unlock prompt left
    // open): the translation waits for the key instead of failing for want of one.
    void waitsForTheFirstReadOfTheKey()
    {
        // While reads are held, a keyring read stays pending until release(); the start-up load
        // therefore returns an empty key at once.
        m_fakes->secrets.holdReads = true;
        // The read the application makes at start.
        QCOMPARE(m_fakes->keyStore.loadKey(), QString());
        m_workflow->setSelection({u"Hello there"_s});
        m_stub->enqueue(StubReply::chat(u"你好"_s));

        PendingTask<void> call(m_workflow->translateWithDeepSeek(m_workflow->sourceText()));
        // Several event-loop turns give the call a chance to move on; it must still be waiting,
        // with nothing sent and nothing alerted.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(!call.isDone());
        QVERIFY(m_stub->requests().isEmpty());
        QVERIFY(m_fakes->alerts.events.isEmpty());
        QCOMPARE(m_workflow->overlayStatus(), u"正在翻译"_s);
        // Still one read: the translation waits on the start-up read instead of issuing a second
        // one.
        QCOMPARE(m_fakes->secrets.reads, 1);

        m_fakes->secrets.release();
        // Releasing the held read delivers the key, and the call then sends its one request with
        // that key.
        QVERIFY(call.wait());
        QCOMPARE(m_stub->requests().size(), 1);
        QVERIFY(m_stub->requests().first().header("Authorization") == "Bearer " + kFakeKey.toUtf8());
        QCOMPARE(m_workflow->translatedText(), u"你好"_s);
        QVERIFY(m_fakes->alerts.events.isEmpty());
    }

    void thirdOfFourFails()
    {
        // Three lines would mean four requests; the third request, for the second line, fails with
        // status 500.
        m_workflow->setSelection({u"Alpha one"_s, u"Beta two"_s, u"Gamma three"_s});
        m_stub->enqueue(StubReply::chat(u"甲一\n乙二\n丙三"_s));
        m_stub->enqueue(StubReply::chat(u"甲一"_s));
        m_stub->enqueue(StubReply::error(500, u"boom"_s));
        m_stub->enqueue(StubReply::chat(u"丙三"_s));
        QList<qsizetype> publishedLineCounts;
        connect(m_workflow, &AppWorkflow::translatedSegmentsChanged, this,
                [&] { publishedLineCounts.append(m_workflow->translatedSegments().size()); });

        QVERIFY(translate(m_workflow->sourceText()));

        // Whole text, line one and line two: after the failure, the request for line three is
        // never sent.
        QCOMPARE(m_stub->requests().size(), 3);
        QCOMPARE(askedTexts().last(), u"Beta two"_s);
        QCOMPARE(m_workflow->overlayStatus(), u"翻译失败"_s);
        QCOMPARE(m_fakes->alerts.alerts.size(), 1);
        QCOMPARE(m_fakes->alerts.alerts.first().title, u"DeepSeek 翻译失败"_s);
        QCOMPARE(m_fakes->alerts.alerts.first().message, u"DeepSeek 请求失败：boom"_s);
        // The alert is raised before the beep.
        QCOMPARE(m_fakes->alerts.events, QStringList({u"alert"_s, u"beep"_s}));

        // The failure handler clears what is shown; no line translation ever appears.
        QCOMPARE(m_workflow->translationStatus(), u"翻译失败"_s);
        QCOMPARE(m_workflow->lastErrorMessage(), u"DeepSeek 请求失败：boom"_s);
        QVERIFY(m_workflow->translatedSegments().isEmpty());
        QVERIFY(m_workflow->translatedText().isEmpty());
        // The first line's translation succeeded, yet any publication during the call carried no
        // segments.
        for (const qsizetype count : std::as_const(publishedLineCounts))
            QCOMPARE(count, 0);
    }

    // Each failure row: the client's message (or Qt's) in the alert, the
    // failure statuses, and the beep after the alert.
    void failures_data()
    {
        // scenario selects the setup branch in failures(); requests is the number that should
        // reach the stub; an empty message means only that some text is shown, without fixing its
        // wording.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("message");

        // Both of the first two rows fail before anything is sent, so zero requests are expected.
        QTest::newRow("no key") << u"noKey"_s << 0 << u"还没有填写 DeepSeek API Key。"_s;
        QTest::newRow("blank model") << u"blankModel"_s << 0 << u"还没有填写 DeepSeek 模型名。"_s;
        QTest::newRow("service error") << u"401"_s << 1 << u"DeepSeek 请求失败：Authentication Fails"_s;
        QTest::newRow("html error page") << u"html"_s << 1 << u"DeepSeek 请求失败：请求没有成功返回。"_s;
        QTest::newRow("empty choices") << u"emptyChoices"_s << 1 << u"DeepSeek 返回了空结果。"_s;
        QTest::newRow("several megabytes") << u"huge"_s << 1 << u"DeepSeek 没有返回有效响应。"_s;
        QTest::newRow("never answers") << u"never"_s << 1 << u"请求超时。"_s;
        QTest::newRow("null content") << u"nullContent"_s << 1 << QString();
        QTest::newRow("truncated") << u"truncated"_s << 1 << QString();
    }

    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(int, requests);
        QFETCH(QString, message);

        // Each branch arranges exactly one failure: noKey empties the keyring, and blankModel
        // stores spaces, which trim to an empty model name.
        if (scenario == u"noKey"_s)
            m_fakes->secrets.items.clear();
        else if (scenario == u"blankModel"_s)
            m_fakes->settings().setString(SettingsKeys::deepseekModel, u"  "_s);
        else if (scenario == u"401"_s)
            m_stub->enqueue(StubReply::error(401, u"Authentication Fails"_s));
        else if (scenario == u"html"_s)
            m_stub->enqueue(StubReply::json(500, "<html><body>Bad Gateway</body></html>"));
        else if (scenario == u"emptyChoices"_s)
            m_stub->enqueue(StubReply::json(200, R"({"choices":[]})"));
        else if (scenario == u"huge"_s)
            m_stub->enqueue(StubReply::huge(8 * 1024 * 1024, false));
        else if (scenario == u"never"_s)
            m_stub->enqueue(StubReply::never());
        else if (scenario == u"nullContent"_s)
            m_stub->enqueue(StubReply::json(200, R"({"choices":[{"message":{"content":null}}]})"));
        else if (scenario == u"truncated"_s)
            m_stub->enqueue(StubReply::truncated(StubReply::chat(u"一段完整的译文"_s).body));

        m_workflow->setSelection({u"Hello"_s});
        PendingTask<void> call(m_workflow->translateWithDeepSeek(m_workflow->sourceText()));
        if (scenario == u"never"_s) {
            // The translator's pending reply on m_session is found here; its uploadProgress shows
            // when the request body has been sent in full.
            QSignalSpy sent(m_session->findChild<QNetworkReply *>(), &QNetworkReply::uploadProgress);
            // Nothing ends the call but the time-out: not a moment before it has run out. It
            // counts idle time, from the request's last byte.
            QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests().size(), 1, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!sent.isEmpty() && sent.last().at(0).toLongLong() > 0
                                         && sent.last().at(0) == sent.last().at(1),
                                     10000);
            // One millisecond short of the time-out, the call must still be pending with an
            // in-progress status; the last millisecond then ends it.
            m_clock.advance(m_translator->timeout() - 1ms);
            QCoreApplication::processEvents();
            QVERIFY(!call.isDone());
            QCOMPARE(m_workflow->translationStatus(), u"翻译中"_s);
            m_clock.advance(1ms);
        }
        QVERIFY(call.wait());

        QCOMPARE(m_stub->requests().size(), requests);
        QCOMPARE(m_workflow->overlayStatus(), u"翻译失败"_s);
        QCOMPARE(m_fakes->alerts.alerts.size(), 1);
        QCOMPARE(m_fakes->alerts.alerts.first().title, u"DeepSeek 翻译失败"_s);
        QCOMPARE(m_fakes->alerts.alerts.first().symbolName, u"text.viewfinder"_s);
        QCOMPARE(m_fakes->alerts.events, QStringList({u"alert"_s, u"beep"_s}));
        const QString shown = m_fakes->alerts.alerts.first().message;
        if (message.isEmpty())
            QVERIFY(!shown.isEmpty());
        else
            QCOMPARE(shown, message);
        // No failure text, including one relayed from the service or from Qt, may contain the key.
        QVERIFY2(!shown.contains(kFakeKey), "the key never appears in a message");

        // Through the failure handler.
        QCOMPARE(m_workflow->translationStatus(), u"翻译失败"_s);
        // The stored error message and the alert text are the same string.
        QCOMPARE(m_workflow->lastErrorMessage(), shown);
        QVERIFY(m_workflow->translatedText().isEmpty());
    }

    void offlineSendsNothing()
    {
        m_workflow->setSelection({u"Hello"_s});
        // A provider switch is begun, so the test can check below that the offline failure clears
        // it.
        m_workflow->beginProviderSwitch(TranslationProvider::deepseek);
        // Reported offline before the call, so the workflow must refuse without touching the
        // network.
        m_monitor->applyReachability(QNetworkInformation::Reachability::Disconnected);
        QStringList translationStatuses;
        connect(m_workflow, &AppWorkflow::translationStatusChanged, this,
                [&] { translationStatuses.append(m_workflow->translationStatus()); });

        QVERIFY(translate(m_workflow->sourceText()));

        QVERIFY(m_stub->requests().isEmpty());
        QCOMPARE(m_workflow->overlayStatus(), u"当前离线"_s);
        QCOMPARE(m_workflow->lastErrorMessage(), kOfflineMessage);
        QCOMPARE(m_fakes->alerts.alerts.size(), 1);
        QCOMPARE(m_fakes->alerts.alerts.first().title, u"当前离线"_s);
        QCOMPARE(m_fakes->alerts.alerts.first().message, kOfflineMessage);
        QCOMPARE(m_fakes->alerts.events, QStringList({u"alert"_s, u"beep"_s}));
        // The first status change is the waiting-for-network one and the last is the failure, with
        // no request in between.
        QCOMPARE(translationStatuses.first(), u"等待联网"_s);

        // Through the failure handler.
        QCOMPARE(translationStatuses.last(), u"翻译失败"_s);
        QVERIFY(m_workflow->translatedText().isEmpty());
        QVERIFY(!m_workflow->providerSwitchInFlight().has_value());

        // Back online, the next call goes out.
        m_monitor->applyReachability(QNetworkInformation::Reachability::Online);
        m_stub->enqueue(StubReply::chat(u"你好"_s));
        QVERIFY(translate(m_workflow->sourceText()));
        QCOMPARE(m_stub->requests().size(), 1);
    }

    // Terms travel as placeholders and come back as themselves; the context carries the
    // whole source text as it was and the whole translation restored.
    void protectedTermsTravelAsPlaceholders()
    {
        m_fakes->settings().setString(SettingsKeys::protectedTermsRaw, u"GitHub"_s);
        // The placeholder is the prefix, the term's index and a closing mark; index 0, since only
        // one term is stored.
        const QString placeholder = AppWorkflow::protectedTermPlaceholderPrefix + u"0⟫"_s;

        m_workflow->setSelection({u"Open GitHub now"_s, u"GitHub rocks"_s});
        const QString whole = m_workflow->sourceText();
        // The stand-in answers with the text it was asked, placeholders included.
        m_stub->setResponder(
            [](const StubRequest &request) { return StubReply::chat(u"译："_s + request.askedText()); });

        QVERIFY(translate(whole));

        QCOMPARE(m_stub->requests().size(), 3);
        QCOMPARE(askedTexts(),
                 QStringList({u"Open "_s + placeholder + u" now\n"_s + placeholder + u" rocks"_s,
                              u"Open "_s + placeholder + u" now"_s, placeholder + u" rocks"_s}));
        // In line prompts, the reference translation has its terms restored, while the source
        // context keeps the original terms and the current line keeps its placeholder.
        const QString restoredWhole = u"译：Open GitHub now\nGitHub rocks"_s;
        QCOMPARE(m_stub->requests().at(1).messageContent(1),
                 linePrompt(whole, restoredWhole, u"Open "_s + placeholder + u" now"_s));

        // Published through the result handlers.
        QCOMPARE(texts(m_workflow->translatedSegments()),
                 QStringList({u"译：Open GitHub now"_s, u"译：GitHub rocks"_s}));
    }

    // A fresh install never stored the terms: the five the preferences editor shows are the
    // ones protected.
    void absentTermsProtectTheEditorsFive()
    {
        // No term list was ever stored here, so the default terms apply.
        QVERIFY(!m_fakes->settings().contains(SettingsKeys::protectedTermsRaw));
        m_workflow->setSelection({u"Push it to GitHub"_s});
        m_stub->setResponder(
            [](const StubRequest &request) { return StubReply::chat(u"推送到 "_s + request.askedText()); });

        QVERIFY(translate(m_workflow->sourceText()));

        // Sorted longest first: DeepSeek, GitHub, Codex, PDF, OCR.
        QCOMPARE(askedTexts(),
                 QStringList{u"Push it to "_s + AppWorkflow::protectedTermPlaceholderPrefix + u"1⟫"_s});
        // The placeholder is replaced by the original term in the published result.
        QCOMPARE(m_workflow->translatedText(), u"推送到 Push it to GitHub"_s);
    }

    void retranslateWithoutTextDoesNothing()
    {
        // Whitespace only counts as no text: the call sends nothing and emits no status or
        // provider change.
        m_workflow->setSourceText(u" \n\t"_s);
        QSignalSpy overlay(m_workflow, &AppWorkflow::overlayStatusChanged);
        QSignalSpy translation(m_workflow, &AppWorkflow::translationStatusChanged);
        QSignalSpy provider(m_workflow, &AppWorkflow::activeResultProviderChanged);

        // Doing nothing still completes normally, so waitForTask reports success.
        QVERIFY(waitForTask(m_workflow->retranslateCurrentSelectionWithDeepSeek()));

        QVERIFY(m_stub->requests().isEmpty());
        QCOMPARE(overlay.size(), 0);
        QCOMPARE(translation.size(), 0);
        QCOMPARE(provider.size(), 0);
        QVERIFY(m_fakes->alerts.events.isEmpty());
    }

    void retranslateSendsTheCurrentText()
    {
        m_workflow->setSelection({u"Hello"_s});
        m_stub->enqueue(StubReply::chat(u"你好"_s));

        // Retranslation takes the current source text, so the one request carries "Hello".
        QVERIFY(waitForTask(m_workflow->retranslateCurrentSelectionWithDeepSeek()));

        QCOMPARE(askedTexts(), QStringList({u"Hello"_s}));
        QCOMPARE(m_workflow->overlayStatus(), u"翻译完成"_s);
        QCOMPARE(m_workflow->activeResultProvider(), TranslationProvider::deepseek);
    }

    // A call belongs to the selection it started for. When a newer selection begins
    // while the whole text is on its way (a new trigger closes the overlays first), the
    // reply ends the call: no line goes out with the old text as context, and neither
    // the reply nor a failure is published, alerted or cached.
    void aReplyForAReplacedSelectionEndsTheCall_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("reply") << false;
        QTest::newRow("failure") << true;
    }

    void aReplyForAReplacedSelectionEndsTheCall()
    {
        QFETCH(bool, fails);
        // With results copied on completion, a published result would show up as a pasteboard
        // copy; the list is cleared so any such copy can be detected.
        m_fakes->settings().setString(SettingsKeys::copyMode, u"translated"_s);
        m_fakes->pasteboard.copies.clear();
        m_workflow->setSelection({u"Old one"_s, u"Old two"_s});
        const QString oldWhole = m_workflow->sourceText();
        // A held reply stays with the stub until releaseHeld(), which keeps the whole-text request
        // pending while the selection changes.
        m_stub->enqueue((fails ? StubReply::error(500, u"boom"_s) : StubReply::chat(u"旧一\n旧二"_s)).held());

        // The task is kept rather than awaited, so the test can act while the request is still
        // pending.
        QCoro::Task<> call = m_workflow->translateWithDeepSeek(oldWhole);
        QTRY_COMPARE(m_stub->heldCount(), 1);
        m_workflow->dismissTransientOverlays();
        m_workflow->setSelection({u"New one"_s, u"New two"_s, u"New three"_s});
        // The spies start after the new selection, so they record only what the old call's reply
        // or failure causes.
        QSignalSpy overlayStatus(m_workflow, &AppWorkflow::overlayStatusChanged);
        QSignalSpy translationStatus(m_workflow, &AppWorkflow::translationStatusChanged);
        QSignalSpy translated(m_workflow, &AppWorkflow::translatedTextChanged);
        QSignalSpy lastError(m_workflow, &AppWorkflow::lastErrorMessageChanged);
        m_stub->releaseHeld();
        QVERIFY(waitForTask(std::move(call)));

        // Only the old whole-text request was ever sent; no line request followed it.
        QCOMPARE(askedTexts(), QStringList{oldWhole});
        QCOMPARE(overlayStatus.size(), 0);
        QCOMPARE(translationStatus.size(), 0);
        QCOMPARE(translated.size(), 0);
        QCOMPARE(lastError.size(), 0);
        // Neither the reply nor the failure left anything in the result cache.
        QVERIFY(m_workflow->cachedResults().isEmpty());
        QVERIFY(m_fakes->pasteboard.copies.isEmpty());
        QVERIFY(m_fakes->alerts.events.isEmpty());
    }
};

QTEST_MAIN(TestOnlinePath)
#include "tst_online.moc"
