// The road's alerts on the real program under a window manager, as a user meets them: a line
// in a window of another program (this test's, which has the keyboard), the shortcut, a drag
// over the line, and DeepSeek failing while the result overlay is open: no key in the
// keyring (known from the start, so the alert opens with the overlay), or a key the service
// refuses. Watched from outside: which window the X server shows where, and which keys the
// other program gets.
#include "support/DeepSeekStub.h"
#include "support/KeyringCalls.h"
#include "support/QuorvaneProcesses.h"
#include "support/ScreenSelection.h"
#include "support/ServerView.h"
#include "support/TextFixtures.h"
#include "support/X11TestClient.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int timeoutMs = QuorvaneProcesses::startTimeoutMs;
const QString alertTitle = u"DeepSeek 翻译失败"_s;
const QString guideTitle = u"开始使用"_s;

// The other program: a line of English in an ordinary window that the window manager
// manages and focuses, noting every key it is given.
class OtherProgramWindow : public QLabel
{
public:
    OtherProgramWindow()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        TextFixtures::Style style;
        style.pixelSize = 34;
        style.margin = 40;
        setPixmap(QPixmap::fromImage(TextFixtures::render({u"Open the door"_s}, style, QSize(560, 140))));
        setFixedSize(560, 140);
        move(40, 40);
    }
    QRect onScreen() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }
    QPoint whiteProbe() const { return mapToGlobal(QPoint(4, 4)); }

    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys.append(QKeySequence(event->key()).toString());
        QLabel::keyPressEvent(event);
    }
};

} // namespace

class TestAlertsRealBinary : public QObject
{
    Q_OBJECT

    QuorvaneProcesses m_run;
    X11Screen m_screen;
    ServerView m_server;
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};
    std::unique_ptr<DeepSeekStub> m_deepSeek;
    std::unique_ptr<OtherProgramWindow> m_other;

    // The program up with DeepSeek chosen, and a key that the service refuses with
    // `message` or none at all; the guide it opens without a tray closed, and the other
    // program's window focused.
    bool startProgram(const std::optional<QString> &message)
    {
        m_deepSeek = std::make_unique<DeepSeekStub>();
        m_deepSeek->setResponder(
            [message](const StubRequest &) { return StubReply::error(401, message.value_or(QString())); });
        m_run.setEnvironment(u"QUORVANE_DEEPSEEK_BASE_URL"_s, m_deepSeek->baseUrl().toString());
        m_run.preset(u"hasCompletedFirstRun"_s, true);
        m_run.preset(u"translationProvider"_s, u"deepseek"_s);
        // The program talks to this test's keyring.
        m_run.setEnvironment(u"DBUS_SESSION_BUS_ADDRESS"_s, qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        if (!(message ? KeyringCalls::write(m_keychain, DeepSeekKeyStore::account, u"sk-refused"_s)
                      : KeyringCalls::remove(m_keychain, DeepSeekKeyStore::account)))
            return false;
        m_run.startQuorvane();
        if (!QTest::qWaitFor([&] { return m_screen.visible(guideTitle).has_value(); }, timeoutMs))
            return false;
        m_screen.requestClose(m_screen.visible(guideTitle)->id);
        if (!QTest::qWaitFor([&] { return !m_screen.visible(guideTitle); }, timeoutMs))
            return false;
        m_other->activateWindow();
        return QTest::qWaitFor([&] { return m_other->isActiveWindow(); }, timeoutMs);
    }

    // The shortcut, a drag over the other program's line, and the alert that follows.
    std::optional<xcb_window_t> raiseAlert()
    {
        if (!selectOver(m_other->onScreen(), m_other->whiteProbe(), timeoutMs))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return m_screen.visible(alertTitle).has_value(); }, timeoutMs))
            return std::nullopt;
        return m_screen.visible(alertTitle)->id;
    }

    // The alert is what the user sees everywhere on it, its button included.
    bool inFrontEverywhere(xcb_window_t alert)
    {
        const QRect area = m_server.rect(alert);
        for (int x = area.left() + 2; x < area.right(); x += 16) {
            for (int y = area.top() + 2; y < area.bottom(); y += 16) {
                if (m_server.shownAt(QPoint(x, y)) != alert)
                    return false;
            }
        }
        return !area.isEmpty();
    }

    bool answerWithReturn()
    {
        return xdotoolServing({u"key"_s, u"Return"_s})
            && QTest::qWaitFor([&] { return !m_screen.visible(alertTitle); }, timeoutMs);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QFile::exists(QuorvaneProcesses::binary())); }

    void init()
    {
        QVERIFY(m_run.reset());
        m_other = std::make_unique<OtherProgramWindow>();
        m_other->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_other.get()));
    }
    void cleanup()
    {
        m_run.finish();
        m_other.reset();
        m_deepSeek.reset();
    }

    // Once the alert is answered with Return, the result overlay has the keyboard again:
    // Escape closes it, and the other program gets no key at all. With no key the alert
    // opens as the overlay does.
    void answeredAlertGivesTheKeyboardBackToTheOverlay()
    {
        QVERIFY(startProgram(std::nullopt));
        const std::optional<xcb_window_t> alert = raiseAlert();
        QVERIFY(alert);
        QVERIFY(m_screen.fullScreenWindowShown());
        m_other->keys.clear();

        QVERIFY(answerWithReturn());
        QVERIFY(m_screen.fullScreenWindowShown());
        QVERIFY(xdotoolServing({u"key"_s, u"Escape"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.fullScreenWindowShown(), timeoutMs);
        QCoreApplication::processEvents();
        QCOMPARE(m_other->keys, QStringList());
    }

    // A card pinned by itself after a translation, the user back in the other program, and
    // a selection with nothing to read: once that alert is answered the card in front has
    // the keyboard, and no key reaches the other program.
    void answeredAlertGivesTheKeyboardToThePinnedCard()
    {
        m_run.preset(u"autoPinResultAfterTranslation"_s, true);
        QVERIFY(startProgram(u"unused"_s));
        m_deepSeek->setResponder([](const StubRequest &) { return StubReply::chat(u"请打开门"_s); });
        QVERIFY(selectOver(m_other->onScreen(), m_other->whiteProbe(), timeoutMs));
        // The result overlay is open once DeepSeek is asked; pinning closes it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_deepSeek->requests().isEmpty(), timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.fullScreenWindowShown(), timeoutMs);
        m_other->activateWindow();
        QTRY_VERIFY(m_other->isActiveWindow());

        const QRect blank(700, 560, 300, 160);
        QVERIFY(selectOver(blank, m_other->whiteProbe(), timeoutMs));
        const QString nothingRead = u"没有识别到文字"_s;
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(nothingRead).has_value(), timeoutMs);
        m_other->keys.clear();
        QVERIFY(xdotoolServing({u"key"_s, u"Return"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.visible(nothingRead), timeoutMs);
        QVERIFY(xdotoolServing({u"key"_s, u"x"_s}));
        QTest::qWait(300);
        QCOMPARE(m_other->keys, QStringList());
    }

    // With the alert up, the shortcut and `quorvane --start` open no selection over it: it
    // stays in front, and one click on its button ends it.
    void shortcutAndStartLeaveTheAlertInFront()
    {
        QVERIFY(startProgram(u"Authentication Fails, Your api key is invalid"_s));
        const std::optional<xcb_window_t> alert = raiseAlert();
        QVERIFY(alert);
        QTRY_VERIFY(inFrontEverywhere(*alert));

        QVERIFY(xdotoolServing({u"key"_s, defaultShortcutKeys}));
        QProcess *start = m_run.start(QuorvaneProcesses::binary(), {u"--start"_s});
        QVERIFY(start->waitForFinished(timeoutMs));
        QCOMPARE(start->exitCode(), 0);
        // What either would open is on screen well within this.
        QTest::qWait(1500);
        QVERIFY2(inFrontEverywhere(*alert), "the alert is covered");
        QVERIFY(m_screen.visible(alertTitle));

        // Its one button, at the bottom right, as the user finds it.
        const QRect area = m_server.rect(*alert);
        const QPoint button = area.bottomRight() - QPoint(60, 28);
        QVERIFY(xdotoolServing(
            {u"mousemove"_s, QString::number(button.x()), QString::number(button.y()), u"click"_s, u"1"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.visible(alertTitle), timeoutMs);
    }

    // A server message of any length leaves the alert on the screen, its button with it.
    void longServerMessageFitsTheScreen()
    {
        QStringList lines;
        for (int i = 1; i <= 300; ++i)
            lines.append(u"第 %1 行：Authentication Fails, Your api key is invalid"_s.arg(i));
        QVERIFY(startProgram(lines.join(u'\n')));
        const std::optional<xcb_window_t> alert = raiseAlert();
        QVERIFY(alert);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect area = m_server.rect(*alert);
        QVERIFY2(
            screen.contains(area),
            qPrintable(u"%1×%2 at %3,%4"_s.arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y())));
        QTRY_VERIFY(inFrontEverywhere(*alert));
        QVERIFY(answerWithReturn());
    }
};

QTEST_MAIN(TestAlertsRealBinary)
#include "tst_x11wmkeychain_alerts_real_binary.moc"
