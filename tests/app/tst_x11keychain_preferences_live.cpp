// The preferences page of the running application changes what the next selection does,
// without a restart. The application's own start-up pieces are composed here (the shared
// workflow with the real overlays, the real global shortcut, the settings window with its
// hub); the page is driven with QTest, the selection with real key presses and drags, and
// the effect read from the screen and from the DeepSeek stand-in's requests. The keyring is
// the real one in this test's private D-Bus session.
#include "support/DeepSeekStub.h"
#include "support/KeyringCalls.h"
#include "support/LocalEngineStub.h"
#include "support/ScreenSelection.h"
#include "support/X11TestClient.h"

#include "app/QuorvaneApp.h"
#include "app/SettingsWindowController.h"
#include "core/OverlayDimLevel.h"
#include "platform/SecretStore.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int timeoutMs = 30000;
const QString protectedTerm = u"Quorvane"_s;

// White under the selection overlay's black fill at `level`.
int dimmedWhite(OverlayDimLevel level)
{
    return qRound(255 * (1.0 - DimLevels::captureOpacity(level)));
}

} // namespace

class TestX11KeychainPreferencesLive : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<LocalEngineStub> m_engine;
    std::unique_ptr<DeepSeekStub> m_deepSeek;
    std::unique_ptr<QuorvaneApp::Services> m_app;

    QWidget *settingsWindow() const { return SettingsWindowController::shared().window(); }
    template<typename T> T *control(const QString &name) const
    {
        return settingsWindow() ? settingsWindow()->findChild<T *>(name) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariableIsSet("QUORVANE_CAPTURE_HELPER"));
        // The addresses are read when the services are first made, which is below.
        m_engine = std::make_unique<LocalEngineStub>();
        qputenv("OLLAMA_HOST", m_engine->hostSetting());
        m_deepSeek = std::make_unique<DeepSeekStub>();
        m_deepSeek->setResponder([](const StubRequest &) { return StubReply::chat(u"开始使用 Quorvane"_s); });
        qputenv("QUORVANE_DEEPSEEK_BASE_URL", m_deepSeek->baseUrl().toString().toUtf8());

        // An earlier run finished the first-run setup.
        SettingsStore(SettingsStore::defaultFileName()).setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        m_app = std::make_unique<QuorvaneApp::Services>();
        SettingsWindowController::shared().show(SettingsHubTab::preferences);
        QVERIFY(settingsWindow());
        QVERIFY(QTest::qWaitForWindowExposed(settingsWindow()));
    }
    void cleanup()
    {
        // Whatever the test left open goes away with Escape.
        xdotoolServing({u"key"_s, u"Escape"_s});
        QVERIFY(releaseLocks());
    }

    // "较深" chosen on the page: the next selection dims white to level 4's shade, not to
    // the standard level's the page started on.
    void deeperDimLevelDimsTheNextSelection()
    {
        auto *picker = control<QComboBox>(u"dimLevelPicker"_s);
        QVERIFY(picker);
        QCOMPARE(picker->currentText(), u"标准"_s);
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(picker->currentText(), u"较深"_s);
        QCOMPARE(m_app->settings().integer(SettingsKeys::overlayDimLevel), std::optional<qint64>(4));

        EnglishLineWindow white(u"Open the door"_s);
        white.show();
        QVERIFY(QTest::qWaitForWindowExposed(&white));
        const QPoint probe = white.whiteProbe();
        QTRY_COMPARE_WITH_TIMEOUT(screenGrey(probe), 255, timeoutMs);

        QVERIFY(xdotoolServing({u"key"_s, defaultShortcutKeys}));
        QTRY_VERIFY_WITH_TIMEOUT(screenGrey(probe) < 250, timeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(screenGrey(probe) - dimmedWhite(OverlayDimLevel::deep)) <= 3,
                                  qPrintable(u"grey %1"_s.arg(screenGrey(probe))), timeoutMs);
        QVERIFY(qAbs(screenGrey(probe) - dimmedWhite(OverlayDimLevel::standard)) > 3);

        QVERIFY(xdotoolServing({u"key"_s, u"Escape"_s}));
        QTRY_COMPARE_WITH_TIMEOUT(screenGrey(probe), 255, timeoutMs);
    }

    // A term added on the page, DeepSeek chosen with a key typed into the page: the
    // service is asked with a placeholder where the term stood, and with that key.
    void protectedTermReachesDeepSeekAsPlaceholder()
    {
        auto *deepSeek = control<QAbstractButton>(u"provider_deepseek"_s);
        QVERIFY(deepSeek);
        QTest::mouseClick(deepSeek, Qt::LeftButton);
        QCOMPARE(m_app->settings().string(SettingsKeys::translationProvider), std::optional(u"deepseek"_s));
        auto *key = control<QLineEdit>(u"apiKeyField"_s);
        QVERIFY(key);
        QTRY_VERIFY_WITH_TIMEOUT(key->isVisible(), timeoutMs);
        QTest::mouseClick(key, Qt::LeftButton);
        QTest::keyClicks(key, u"sk-live-test"_s);

        auto *terms = control<QPlainTextEdit>(u"termsEditor"_s);
        QVERIFY(terms);
        terms->setFocus();
        terms->moveCursor(QTextCursor::End);
        QTest::keyClick(terms, Qt::Key_Return);
        QTest::keyClicks(terms, protectedTerm);
        QVERIFY(m_app->settings()
                    .string(SettingsKeys::protectedTermsRaw)
                    .value_or(QString())
                    .contains(protectedTerm));
        // The key never reaches the settings file.
        m_app->settings().sync();
        QFile file(m_app->settings().fileName());
        QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains("sk-live-test"));

        EnglishLineWindow source(u"Start "_s + protectedTerm + u" today"_s);
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        QTRY_COMPARE_WITH_TIMEOUT(screenGrey(source.whiteProbe()), 255, timeoutMs);
        QVERIFY(selectOver(source, timeoutMs));

        QTRY_VERIFY_WITH_TIMEOUT(!m_deepSeek->requests().isEmpty(), timeoutMs);
        const StubRequest &request = m_deepSeek->requests().constFirst();
        QCOMPARE(request.header("authorization"), QByteArray("Bearer sk-live-test"));
        QVERIFY2(request.askedText().contains(u"⟪QVR_TERM_"_s), qPrintable(request.askedText()));
        QVERIFY2(!request.askedText().contains(protectedTerm), qPrintable(request.askedText()));
        QVERIFY(request.askedText().contains(u"today"_s, Qt::CaseInsensitive));
        // Typing has paused since: the key is in the keyring.
        KeychainSecretStore keyring(DeepSeekKeyStore::service);
        QTRY_COMPARE_WITH_TIMEOUT(KeyringCalls::read(keyring, DeepSeekKeyStore::account),
                                  std::optional(u"sk-live-test"_s), timeoutMs);
    }
};

QTEST_MAIN(TestX11KeychainPreferencesLive)
#include "tst_x11keychain_preferences_live.moc"
