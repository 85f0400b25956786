/*
 * Tests the DeepSeek block of the preferences page against a real keyring and the loopback
 * DeepSeek stub. Each test gets a fresh PreferencesPageFixture with the keyring item removed and
 * the stub's request log cleared. It then types, pastes or validates, and checks where the key
 * lands: in the in-memory key store, in the keyring (read directly through KeyringCalls), and
 * never in the settings file. Replies are queued on the stub before the button is pressed. The
 * typing pause and request time-outs run on the fixture's manual clock, so tests advance it to the
 * exact millisecond to show each boundary.
 */
#include "platform/SecretStore.h"
#include "settings_store/DeepSeekKeyStore.h"

#include "support/DeepSeekStub.h"
#include "support/KeyringCalls.h"
#include "support/PreferencesPageFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Registering these types lets data tables carry a stub reply, or its absence, through addColumn
// and QFETCH.
Q_DECLARE_METATYPE(StubReply)
Q_DECLARE_METATYPE(std::optional<StubReply>)

namespace {
// The status shown while this page has not validated a key; it shows again on every newly opened
// page, even after an earlier success.
const QString kNotValidated = u"还没有验证 DeepSeek API Key。"_s;
// The button's resting title; validate() compares against it so an enabled button still showing
// the busy title is not taken as finished.
const QString kIdleTitle = u"验证并拉取模型"_s;
} // namespace

// The translation card's DeepSeek block against the real Secret Service (a gnome-keyring
// in this test's private D-Bus session) and the DeepSeek stub on loopback, which the page
// reaches through QUORVANE_DEEPSEEK_BASE_URL like the application does.
class TestPreferencesDeepSeek : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase with this object as parent, so its address stays fixed for the
    // whole run and the exported base URL stays valid.
    DeepSeekStub *m_stub = nullptr;
    // A separate handle on the same keyring service the key store uses, so tests can read, write
    // and remove the item behind the page's back.
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};
    // Rebuilt in init and destroyed in cleanup, so every test starts with fresh settings, key
    // store, clock and page.
    std::unique_ptr<PreferencesPageFixture> m_fixture;

    // Yields nullopt when no item exists, which is how the tests tell a deleted key from an empty
    // one.
    std::optional<QString> keyring() { return KeyringCalls::read(m_keychain, DeepSeekKeyStore::account); }

    // A page with the DeepSeek engine chosen, its validation giving up after `timeout`.
    SettingsView &openDeepSeekPage(std::chrono::milliseconds timeout = 10s)
    {
        // The engine is stored before the page is built, so the block is shown from the start.
        m_fixture->settings.setString(SettingsKeys::translationProvider, u"deepseek"_s);
        SettingsView &page = m_fixture->open();
        // Only this card's translator gets the time-out; a short value keeps the clock advances in
        // the time-out test small.
        m_fixture->card().deepSeekTranslator().setTimeout(timeout);
        return page;
    }

    // Each lookup is made afresh by object name, so these helpers follow a page reopened after
    // page.reset().
    QLineEdit *keyField() const { return m_fixture->find<QLineEdit>(u"apiKeyField"_s); }
    QPushButton *validateButton() const { return m_fixture->find<QPushButton>(u"validateButton"_s); }
    QLabel *status() const { return m_fixture->find<QLabel>(u"deepseekStatus"_s); }
    QComboBox *modelPicker() const { return m_fixture->find<QComboBox>(u"modelPicker"_s); }

    // Collects the picker's entries in display order, so the order the page sorts them in is
    // compared too; an empty picker gives an empty list.
    static QStringList items(const QComboBox *picker)
    {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts.append(picker->itemText(i));
        return texts;
    }

    // Clicks the button and waits until the validation has shown its outcome.
    void validate()
    {
        // A QTRY loop polls for up to 20 seconds until the button is enabled again, which marks
        // the outcome as shown.
        QTest::mouseClick(validateButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(validateButton()->isEnabled(), 20000);
        QCOMPARE(validateButton()->text(), kIdleTitle);
    }

    // Lets the typing pause run out, checking the key is held back until its very end.
    void pauseTyping()
    {
        // The clock stops one millisecond short of the write delay, and processEvents fires
        // anything already due. A key that is still pending proves the write did not happen early;
        // the last millisecond then releases it.
        m_fixture->clock.advance(DeepSeekKeyStore::writeDelay - 1ms);
        QCoreApplication::processEvents();
        QVERIFY(m_fixture->keyStore.hasPendingKey());
        // After this the write has only started; callers still poll keyring() because the keyring
        // answers asynchronously.
        m_fixture->clock.advance(1ms);
    }

    std::optional<QString> storedModel() const
    {
        // nullopt means the model key was never written, which the failure tests require.
        return m_fixture->settings.string(SettingsKeys::deepseekModel);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_stub = new DeepSeekStub(this);
        // Exported before any fixture exists, so every page built later reads the stub's loopback
        // address.
        qputenv("QUORVANE_DEEPSEEK_BASE_URL", m_stub->baseUrl().toString().toUtf8());
    }

    void init()
    {
        // Clearing the item first keeps a key stored by an earlier test from appearing in this
        // one; the test stops here if the keyring cannot be reached.
        QVERIFY(KeyringCalls::remove(m_keychain, DeepSeekKeyStore::account));
        // Request counts are checked per test, so the log starts empty.
        m_stub->clearRequests();
        m_fixture = std::make_unique<PreferencesPageFixture>();
    }

    void cleanup() { m_fixture.reset(); }

    void blockFollowsTheStoredEngine_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shown");
        // A null string means nothing is stored. The "other case" row shows the match is
        // case-sensitive: only the exact lower-case value shows the block.
        QTest::newRow("absent") << QString() << false;
        QTest::newRow("apple") << u"apple"_s << false;
        QTest::newRow("other case") << u"DeepSeek"_s << false;
        QTest::newRow("deepseek") << u"deepseek"_s << true;
    }

    void blockFollowsTheStoredEngine()
    {
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        // A null value skips the write entirely, so the key stays absent rather than empty.
        if (!stored.isNull())
            m_fixture->settings.setString(SettingsKeys::translationProvider, stored);
        m_fixture->open();
        auto *block = m_fixture->find<QWidget>(u"deepSeekBlock"_s);
        QVERIFY(block);
        QCOMPARE(block->isVisible(), shown);

        // Choosing the engine in the segmented picker stores it and shows the block at once.
        QTest::mouseClick(m_fixture->find<QPushButton>(u"provider_deepseek"_s), Qt::LeftButton);
        // The click stores the provider at once, with no pause or confirmation step.
        QCOMPARE(m_fixture->settings.string(SettingsKeys::translationProvider), u"deepseek"_s);
        QVERIFY(block->isVisible());
        QTest::mouseClick(m_fixture->find<QPushButton>(u"provider_apple"_s), Qt::LeftButton);
        QCOMPARE(m_fixture->settings.string(SettingsKeys::translationProvider), u"apple"_s);
        QVERIFY(!block->isVisible());
    }

    void typedKeyReachesTheKeyringWhenTypingPauses()
    {
        openDeepSeekPage();
        // keyClicks types one character at a time, and each keystroke updates the key store.
        QTest::keyClicks(keyField(), u"sk-typed-1"_s);
        // In memory at once, for the workflow and the overlays.
        QCOMPARE(m_fixture->keyStore.loadKey(), u"sk-typed-1"_s);
        pauseTyping();
        // The keyring write goes over D-Bus asynchronously, so the test polls for up to 15
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(keyring(), std::optional<QString>(u"sk-typed-1"_s), 15000);
        QVERIFY(!m_fixture->keyStore.hasPendingKey());
        // The raw settings file is searched for a fragment of the key, so a copy stored under any
        // name would be caught.
        QVERIFY(!m_fixture->settingsFile().contains("sk-typed"));

        // Emptying the field deletes the item.
        keyField()->selectAll();
        // Backspace on the selected text empties the field.
        QTest::keyClick(keyField(), Qt::Key_Backspace);
        QCOMPARE(m_fixture->keyStore.loadKey(), QString());
        // The in-memory key is already empty, but the keyring item stays until the pause ends, so
        // deletion waits for the pause just as writing does.
        QVERIFY(keyring());
        pauseTyping();
        // nullopt means the item was removed, not overwritten with an empty string.
        QTRY_COMPARE_WITH_TIMEOUT(keyring(), std::nullopt, 15000);
    }

    void leavingTheFieldWritesTheKeyAtOnce()
    {
        SettingsView &page = openDeepSeekPage();
        // Focus-out events only arrive in an active window, so the test waits for activation
        // before moving focus.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        keyField()->setFocus();
        // Focus is delivered through the event queue, hence the polling check.
        QTRY_VERIFY(keyField()->hasFocus());
        QTest::keyClicks(keyField(), u"sk-focus-2"_s);
        // No pause has passed yet, so the key is still held back.
        QVERIFY(m_fixture->keyStore.hasPendingKey());

        m_fixture->find<QComboBox>(u"directionPicker"_s)->setFocus();
        // Moving focus away flushes the pending key at once, without the clock being advanced.
        QVERIFY(!m_fixture->keyStore.hasPendingKey());
        // The write has started but not finished; the keyring result is polled next.
        QVERIFY(m_fixture->keyStore.isWriting());
        QTRY_COMPARE_WITH_TIMEOUT(keyring(), std::optional<QString>(u"sk-focus-2"_s), 15000);
        QVERIFY(!m_fixture->settingsFile().contains("sk-focus"));
    }

    void pastedKeyIsStoredWithoutSurroundingSpace()
    {
        openDeepSeekPage();
        // What a paste inserts, line feed and all.
        keyField()->insert(u"  sk-pasted-3 \n"_s);
        // Leading spaces, the trailing space and the line feed are all dropped as the text enters
        // the store.
        QCOMPARE(m_fixture->keyStore.loadKey(), u"sk-pasted-3"_s);
        // Forces the write instead of running the typing pause out on the clock.
        m_fixture->keyStore.writePendingKey();
        QTRY_COMPARE_WITH_TIMEOUT(keyring(), std::optional<QString>(u"sk-pasted-3"_s), 15000);
    }

    // The stored key arrives in the field when the keyring answers; nothing is written.
    void openingThePageWritesNothing()
    {
        // The item is written straight into the keyring, as an earlier run would have left it.
        QVERIFY(KeyringCalls::write(m_keychain, DeepSeekKeyStore::account, u"sk-stored-4"_s));
        // Dropping the cached key makes opening the page read from the keyring rather than from
        // memory.
        m_fixture->keyStore.forgetCachedKey();
        // The spy is created before opening the page, so the load's own change is counted.
        QSignalSpy changes(&m_fixture->keyStore, &DeepSeekKeyStore::keyChanged);
        openDeepSeekPage();
        // The key reaches the field only when the asynchronous keyring read answers.
        QTRY_COMPARE_WITH_TIMEOUT(keyField()->text(), u"sk-stored-4"_s, 15000);
        QCOMPARE(keyField()->echoMode(), QLineEdit::Password);
        // Loading a key must not schedule it to be written back.
        QVERIFY(!m_fixture->keyStore.hasPendingKey());
        QVERIFY(!m_fixture->keyStore.isWriting());
        // Exactly one change is expected: the load itself.
        QCOMPARE(changes.count(), 1);
        QVERIFY(!m_fixture->find<QLabel>(u"keyKeepFailure"_s)->isVisible());

        // A key saved elsewhere shows in the open page.
        m_fixture->keyStore.saveKey(u"sk-elsewhere"_s);
        // The field follows the key store's change signal without waiting for the event loop.
        QCOMPARE(keyField()->text(), u"sk-elsewhere"_s);
    }

    // The served column is what the stub returns; offered is what the page shows. In the first row
    // the stub serves b then a, the page sorts them to a, b, and with no stored model the first
    // one, deepseek-a, is chosen. In the third row gpt-4o and the capitalised DeepSeek-X are
    // dropped, leaving deepseek-chat ahead of deepseek-v4-pro.
    void validationListsTheModels_data()
    {
        QTest::addColumn<QString>("storedModel");
        QTest::addColumn<QStringList>("served");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("expectedModel");

        QTest::newRow("neither is the stored model")
            << QString() << QStringList{u"deepseek-b"_s, u"deepseek-a"_s}
            << QStringList{u"deepseek-a"_s, u"deepseek-b"_s} << u"deepseek-a"_s;
        QTest::newRow("the stored model is listed")
            << u"deepseek-v4-pro"_s
            << QStringList{u"deepseek-v4-flash"_s, u"deepseek-v4-pro"_s, u"deepseek-v4-ultra"_s}
            << QStringList{u"deepseek-v4-flash"_s, u"deepseek-v4-pro"_s, u"deepseek-v4-ultra"_s}
            << u"deepseek-v4-pro"_s;
        QTest::newRow("other vendors' models are left out")
            << QString()
            << QStringList{u"gpt-4o"_s, u"deepseek-v4-pro"_s, u"DeepSeek-X"_s, u"deepseek-chat"_s}
            << QStringList{u"deepseek-chat"_s, u"deepseek-v4-pro"_s} << u"deepseek-chat"_s;
    }

    void validationListsTheModels()
    {
        QFETCH(QString, storedModel);
        QFETCH(QStringList, served);
        QFETCH(QStringList, offered);
        QFETCH(QString, expectedModel);
        // A null stored model leaves the setting absent.
        if (!storedModel.isNull())
            m_fixture->settings.setString(SettingsKeys::deepseekModel, storedModel);
        m_stub->enqueue(StubReply::models(served));

        openDeepSeekPage();
        // Before validation the picker holds the card's default list.
        QCOMPARE(status()->text(), kNotValidated);
        QCOMPARE(items(modelPicker()), TranslationSettingsCard::defaultModels());
        // Typed with the spaces a careless paste leaves.
        QTest::keyClicks(keyField(), u" sk-valid-5 "_s);
        validate();

        // The key reaches the keyring, and was sent trimmed.
        QTRY_COMPARE_WITH_TIMEOUT(keyring(), std::optional<QString>(u"sk-valid-5"_s), 15000);
        // One request only, so the validation makes no retry.
        QCOMPARE(m_stub->requests().size(), 1);
        const StubRequest &request = m_stub->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, u"/models"_s);
        // The spaces typed around the key are gone from the bearer header as well.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer sk-valid-5"));

        // The count is taken from the offered list, not the served one: the third row serves four
        // models but reports two.
        QCOMPARE(status()->text(), u"Key 有效，已拉取 %1 个模型。"_s.arg(offered.size()));
        QCOMPARE(m_fixture->card().deepseekAvailableModels(), offered);
        QCOMPARE(items(modelPicker()), offered);
        QCOMPARE(m_fixture->settings.string(SettingsKeys::deepseekModel), expectedModel);
        QCOMPARE(modelPicker()->currentText(), expectedModel);
        // A successful validation must not put the key in the settings file either.
        QVERIFY(!m_fixture->settingsFile().contains("sk-valid"));
    }

    void validationFailures_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<StubReply>>("reply");
        // Blank and empty keys send no request (no reply is queued) and share the missing-key
        // status. The 401 row's message " bad " shows that text taken from the reply is trimmed.
        // The 500 HTML page yields the general text instead of the page's body. The last two rows
        // show that an empty list and a list with no DeepSeek model read alike.
        QTest::addColumn<QString>("expectedStatus"); // the status begins with it

        const QString missingKey = u"还没有填写 DeepSeek API Key。"_s;
        QTest::newRow("empty key") << QString() << std::optional<StubReply>() << missingKey;
        QTest::newRow("blank key") << u"   "_s << std::optional<StubReply>() << missingKey;
        QTest::newRow("401") << u"sk-bad"_s << std::optional(StubReply::error(401, u" bad "_s))
                             << u"DeepSeek 请求失败：bad"_s;
        QTest::newRow("500 with a page")
            << u"sk-x"_s
            << std::optional(StubReply::json(500, "<html><body>Internal Server Error</body></html>"))
            << u"DeepSeek 请求失败：请求没有成功返回。"_s;
        QTest::newRow("invalid JSON") << u"sk-x"_s << std::optional(StubReply::json(200, "{\"data\": ["))
                                      << u"无法解析 DeepSeek 的响应"_s;
        QTest::newRow("empty list") << u"sk-x"_s << std::optional(StubReply::models({}))
                                    << u"Key 有效，但当前没有取到可用模型。"_s;
        QTest::newRow("no DeepSeek model") << u"sk-x"_s << std::optional(StubReply::models({u"gpt-4o"_s}))
                                           << u"Key 有效，但当前没有取到可用模型。"_s;
    }

    // A failed validation leaves the offered models and the stored model as they were.
    void validationFailures()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<StubReply>, reply);
        QFETCH(QString, expectedStatus);
        // Nothing is queued for the key-less rows, because no request should be made.
        if (reply)
            m_stub->enqueue(*reply);

        openDeepSeekPage();
        QTest::keyClicks(keyField(), typed);
        // validate() also confirms the button comes back when no request was sent.
        validate();

        // QVERIFY2 prints the actual status when the prefix does not match.
        QVERIFY2(status()->text().startsWith(expectedStatus), qPrintable(status()->text()));
        // A reply was queued exactly when a request is expected, so the count follows from it.
        QCOMPARE(m_stub->requests().size(), reply ? 1 : 0);
        // The picker, the stored model and the current choice all stay at their defaults after any
        // failure.
        QCOMPARE(items(modelPicker()), TranslationSettingsCard::defaultModels());
        QCOMPARE(storedModel(), std::nullopt);
        QCOMPARE(modelPicker()->currentText(), TranslationSettingsCard::defaultModel);
    }

    void buttonWaitsForAServiceThatNeverAnswers()
    {
        // This reply never answers, so only the time-out can end the validation.
        m_stub->enqueue(StubReply::never());
        openDeepSeekPage(1500ms);
        QTest::keyClicks(keyField(), u"sk-slow"_s);
        QTest::mouseClick(validateButton(), Qt::LeftButton);
        // The busy title and the disabled button appear as soon as the click returns.
        QCOMPARE(validateButton()->text(), u"验证中..."_s);
        QVERIFY(!validateButton()->isEnabled());
        // The request is confirmed to have arrived before the clock is moved.
        QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests().size(), 1, 10000);
        // A second press cannot start a second validation.
        QTest::mouseClick(validateButton(), Qt::LeftButton);
        // The other controls stay usable meanwhile.
        QTest::mouseClick(m_fixture->find<QPushButton>(u"provider_apple"_s), Qt::LeftButton);
        // The provider switch works while a request is still open.
        QCOMPARE(m_fixture->settings.string(SettingsKeys::translationProvider), u"apple"_s);

        // The request gives up at its time-out, not a moment before.
        m_fixture->clock.advance(1499ms);
        // processEvents runs anything due after 1499 of the 1500 milliseconds; the validation must
        // still be busy.
        QCoreApplication::processEvents();
        QVERIFY(!validateButton()->isEnabled());
        QCOMPARE(validateButton()->text(), u"验证中..."_s);
        // The final millisecond reaches the time-out.
        m_fixture->clock.advance(1ms);
        QTRY_VERIFY_WITH_TIMEOUT(validateButton()->isEnabled(), 20000);
        QCOMPARE(validateButton()->text(), kIdleTitle);
        QCOMPARE(status()->text(), u"请求超时。"_s);
        // Still one request: timing out does not send another.
        QCOMPARE(m_stub->requests().size(), 1);
    }

    // A transport failure shows Qt's own description of it.
    void unreachableServiceShowsQtsDescription()
    {
        QTcpServer closed;
        // Listening on any free loopback port and then closing it leaves a port where connections
        // are refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl url(u"http://127.0.0.1:%1"_s.arg(closed.serverPort()));
        closed.close();

        openDeepSeekPage();
        // The card's translator is replaced with one aimed at the closed port, using the fixture's
        // clock and no network manager of its own.
        m_fixture->card().deepSeekTranslator() = DeepSeekTranslator(m_fixture->clock, nullptr, url);
        QTest::keyClicks(keyField(), u"sk-refused"_s);
        validate();

        // The same request is made directly with Qt, so the expected status is Qt's own error text
        // rather than a hard-coded string.
        QNetworkAccessManager direct;
        std::unique_ptr<QNetworkReply> reply(
            direct.get(QNetworkRequest(QUrl(url.toString() + u"/models"_s))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QVERIFY(!reply->errorString().isEmpty());
        QCOMPARE(status()->text(), reply->errorString());
    }

    void descriptionlessFailureGetsTheGeneralAdvice()
    {
        // A transport failure with an empty description falls back to the general advice text.
        const DeepSeekFailure silent = DeepSeekFailure::transport(QNetworkReply::UnknownNetworkError, {});
        QCOMPARE(TranslationSettingsCard::validationFailureText(silent), u"验证失败，请检查 Key 或网络。"_s);
    }

    // A model from the last validation stays chosen on a new page and after a relaunch.
    void validatedModelSurvivesANewPage()
    {
        m_stub->enqueue(StubReply::models({u"deepseek-v4-ultra"_s}));
        openDeepSeekPage();
        QTest::keyClicks(keyField(), u"sk-ultra"_s);
        validate();
        QCOMPARE(storedModel(), u"deepseek-v4-ultra"_s);

        // Destroying only the page keeps the fixture's settings and key store, so the reopen acts
        // like a new page or a relaunch.
        m_fixture->page.reset();
        openDeepSeekPage();
        QCOMPARE(storedModel(), u"deepseek-v4-ultra"_s);
        // The picker offers the last validated list rather than the defaults.
        QCOMPARE(items(modelPicker()), QStringList{u"deepseek-v4-ultra"_s});
        QCOMPARE(modelPicker()->currentText(), u"deepseek-v4-ultra"_s);
        // The validation status itself does not carry over to the new page.
        QCOMPARE(status()->text(), kNotValidated);
        QCOMPARE(keyField()->text(), u"sk-ultra"_s);
    }

    // The page goes (another settings page, the window closed) while the request is out.
    void discardingThePageDuringAValidation()
    {
        // A session owned by the test lets it observe when the late reply finishes.
        QNetworkAccessManager session;
        // A held reply is kept back until releaseHeld.
        m_stub->enqueue(StubReply::models({u"deepseek-late"_s}).held());
        openDeepSeekPage();
        m_fixture->card().deepSeekTranslator() =
            DeepSeekTranslator(m_fixture->clock, &session, m_stub->baseUrl());
        QTest::keyClicks(keyField(), u"sk-late"_s);
        // The spy is attached before the click, so the reply's finish cannot be missed.
        QSignalSpy finished(&session, &QNetworkAccessManager::finished);
        QTest::mouseClick(validateButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests().size(), 1, 10000);

        // The page is destroyed while the request is still open.
        m_fixture->page.reset();
        m_stub->releaseHeld();
        // Waiting for the session's finished signal shows the reply really arrived after the page
        // was gone.
        QVERIFY(finished.wait(15000));
        // The late reply found no page and changed nothing.
        QCOMPARE(storedModel(), std::nullopt);
        // Neither the model nor the validated list was stored by the orphaned reply.
        QCOMPARE(m_fixture->settings.string(SettingsKeys::deepseekValidatedModels), std::nullopt);
    }
};

QTEST_MAIN(TestPreferencesDeepSeek)
#include "tst_keychain_preferences_deepseek.moc"
