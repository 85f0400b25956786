// From the trigger to the recognised lines on a real X server: the selection overlay
// is dragged with xdotool over a window that shows known text, then captured by the
// helper and read by Tesseract.
#include "support/Fakes.h"
#include "support/TestServices.h"
#include "support/TextFixtures.h"

#include "overlays/CaptureOverlayController.h"
#include "platform/CaptureCommand.h"
#include "platform/Clock.h"
#include "platform/DisplayServer.h"
#include "platform/LocalTranslation.h"
#include "platform/ScreenGeometry.h"
#include "platform/TextRecognizer.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"
#include "workflow/TranslationResourceChecker.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// A frameless window that the window manager does not place, so it stays at exactly the given
// geometry and paints the given picture from its top-left corner.
class TextWindow : public QWidget
{
public:
    TextWindow(const QRect &geometry, const QImage &picture)
        : m_picture(picture)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_picture); }

private:
    QImage m_picture;
};

// Reports every language pair as installed at once, so the resource checker lets the workflow go
// on past recognition without any real translation engine.
class InstalledEngine : public LocalTranslation::Engine
{
public:
    std::unique_ptr<LocalTranslation::Session> makeSession(const LocalTranslation::Configuration &) override
    {
        return nullptr;
    }
    QCoro::Task<LocalTranslation::LanguageStatus> status(QString, QString) override
    {
        co_return LocalTranslation::LanguageStatus::installed;
    }
};

// Blocks for up to 10 seconds without running the event loop, so the windows handle the input it
// sends only after it returns. A timeout, a crash or a nonzero exit code all count as failure.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

class TestRoadEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragOverDarkWindowPublishesLinesInReadingOrder();
    void escapeOnTheRealServerCancels();
};

void TestRoadEndToEnd::dragOverDarkWindowPublishesLinesInReadingOrder()
{
    // The real recognizer, its models loading while the window comes up.
    TesseractTextRecognizer recognizer;
    recognizer.startInBackground();
    TestServices fakes;
    FakeAlertPresenter &alerts = fakes.alerts;
    InstalledEngine engine;
    fakes.settings().setBoolean(SettingsKeys::hasCompletedFirstRun, true);

    // Chinese and English lines are mixed, and the recognised segments must come back in exactly
    // this top-to-bottom order.
    const QStringList lines{u"今天下午三点开会"_s, u"Meeting moved to Thursday"_s, u"请准时参加"_s};
    TextFixtures::Style style;
    style.pixelSize = 20;
    style.darkBackground = true;
    style.margin = 20;
    // The picture is rendered at the window's own size of 560 × 220, so each pixel of the text
    // lands on one screen pixel.
    TextWindow window(QRect(280, 180, 560, 220), TextFixtures::render(lines, style, QSize(560, 220)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Gives the picture time to reach the screen before the helper captures it.
    QTest::qWait(100);

    // The real screens and capture helper; the engine answers at once.
    QtScreenProvider screens;
    X11DisplayServer display;
    ProcessCaptureCommand capture;
    CaptureOverlayController overlay(screens, fakes.settings(), display);
    FakeResultOverlay &results = fakes.result;
    TranslationResourceChecker checker(engine, fakes.settings());
    AppWorkflow::Services services = fakes.services();
    services.overlayController = &overlay;
    services.screens = &screens;
    services.display = &display;
    services.captureCommand = &capture;
    services.textRecognizer = &recognizer;
    services.localEngine = &engine;
    services.resourceChecker = &checker;
    AppWorkflow workflow(services);

    workflow.handleHotkeyTrigger();
    QTRY_VERIFY(overlay.isOpen());
    QVERIFY(QTest::qWaitForWindowExposed(overlay.panel()));
    QCOMPARE(workflow.overlayStatus(), u"请框选要翻译的区域"_s);

    // Presses 10 px inside the window's corner at (280, 180) and releases 10 px inside its far
    // corner at (840, 400). The middle move gives the overlay motion between the press and the
    // release.
    QVERIFY(xdotool({u"mousemove"_s, u"290"_s, u"190"_s, u"mousedown"_s, u"1"_s, u"mousemove"_s, u"500"_s,
                     u"300"_s, u"mousemove"_s, u"830"_s, u"390"_s, u"mouseup"_s, u"1"_s}));

    // The status passes through the prompt and the recognising state before it settles. The 30 s
    // allow for Tesseract's models to finish loading.
    QTRY_VERIFY_WITH_TIMEOUT(
        workflow.overlayStatus() != u"请框选要翻译的区域" && workflow.overlayStatus() != u"正在识别", 30000);
    QCOMPARE(workflow.overlayStatus(), u"已完成截图"_s);
    QVERIFY(!overlay.isOpen());
    QStringList recognised;
    for (const OverlayTextSegment &segment : workflow.sourceSegments())
        recognised.append(segment.text);
    QCOMPARE(recognised, lines);
    QCOMPARE(workflow.sourceText(), lines.join(u'\n'));
    // The dark background is expected to make the workflow ask for light result text.
    QVERIFY(workflow.prefersLightResultText());
    // The dragged rectangle is 830 − 290 = 540 by 390 − 190 = 200, converted from Qt coordinates
    // to global ones.
    const QRectF expected = QtScreenProvider::toGlobal(QRectF(290, 190, 540, 200));
    QCOMPARE(workflow.lastSelectionRect(), std::optional<QRectF>(expected));
    QCOMPARE(results.presented.size(), 1);
    QCOMPARE(results.presented[0].first, expected);
    QVERIFY(alerts.alerts.isEmpty());
    // The captured PNG must have been deleted from the temp directory once it was read.
    QVERIFY(QDir(QDir::tempPath()).entryList({u"*.png"_s}, QDir::Files).isEmpty());
}

void TestRoadEndToEnd::escapeOnTheRealServerCancels()
{
    TestServices fakes;
    FakeAlertPresenter &alerts = fakes.alerts;
    fakes.settings().setBoolean(SettingsKeys::hasCompletedFirstRun, true);

    QtScreenProvider screens;
    X11DisplayServer display;
    CaptureOverlayController overlay(screens, fakes.settings(), display);
    AppWorkflow::Services services = fakes.services();
    services.overlayController = &overlay;
    services.screens = &screens;
    services.display = &display;
    AppWorkflow workflow(services);

    workflow.handleHotkeyTrigger();
    QTRY_VERIFY(overlay.isOpen());
    QVERIFY(QTest::qWaitForWindowExposed(overlay.panel()));
    // The overlay bypasses the window manager, yet it must hold the keyboard focus.
    QTRY_VERIFY(overlay.panel()->isActiveWindow());
    QVERIFY(xdotool({u"key"_s, u"Escape"_s}));
    QTRY_COMPARE(workflow.overlayStatus(), u"已取消框选"_s);
    // Cancelling the selection leaves translation untouched, so its status stays at waiting.
    QCOMPARE(workflow.translationStatus(), u"等待中"_s);
    QVERIFY(!overlay.isOpen());
    QVERIFY(alerts.alerts.isEmpty());
}

QTEST_MAIN(TestRoadEndToEnd)
#include "tst_x11_road_end_to_end.moc"
