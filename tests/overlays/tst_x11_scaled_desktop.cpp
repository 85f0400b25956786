// A desktop that Qt scales by 2 (QT_SCALE_FACTOR, as Xft.dpi 192 does): a drag over one of
// two lines of English captures that line alone, at the screen's device pixels, and the
// result card and a pinned card show the translation where the line was.
#include "support/Fakes.h"
#include "support/LocalEngineStub.h"
#include "support/PendingTask.h"
#include "support/ScreenReading.h"
#include "support/TestServices.h"

#include "overlays/CaptureOverlayController.h"
#include "overlays/PinnedResultPanelController.h"
#include "overlays/TranslationOverlayView.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/Clock.h"
#include "platform/OllamaEngine.h"
#include "platform/ScreenGeometry.h"
#include "platform/TextRecognizer.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int scale = 2;

// Two lines of English, black on white, one above the other.
class SourceWindow : public QWidget
{
public:
    static inline const QStringList lines{u"Open the door"_s, u"Read this book"_s};

    SourceWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(60, 60, 420, 170);
    }

    // Where line i is drawn, in this window's (logical) coordinates.
    static QRect lineArea(int i) { return QRect(20, 20 + i * 80, 380, 50); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(24);
        p.setFont(font);
        p.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(lineArea(i).adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
};

// Two colours side by side, for exact pixels.
class Swatch : public QWidget
{
public:
    explicit Swatch(const QRect &geometry)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), QColor(250, 0, 0));
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(0, 0, 250));
    }
};

} // namespace

class TestX11ScaledDesktop : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalEngineStub> m_stub;
    QTemporaryDir m_scratch;

    // xdotool works in X pixels: logical points times the scale.
    static QString pixels(int points) { return QString::number(points * scale); }
    QString readScreen(const QRect &area) { return withoutSpaces(::readScreen(area, m_scratch.path())); }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), double(scale));
        QVERIFY(qEnvironmentVariableIsSet("QUORVANE_CAPTURE_HELPER"));
        screenReader().startInBackground();
        m_stub = std::make_unique<LocalEngineStub>();
        m_stub->setModels({LocalTranslation::OllamaEngine::defaultModel()});
        m_stub->setChatReply([](const QString &text, const QString &) {
            if (withoutSpaces(text).compare(withoutSpaces(SourceWindow::lines[0]), Qt::CaseInsensitive) == 0)
                return u"请打开门"_s;
            return u"未知"_s;
        });
        qputenv("OLLAMA_HOST", m_stub->hostSetting());
        QVERIFY(m_scratch.isValid());
    }

    // The rectangle stays in points; the image holds the device pixels inside it.
    void captureReadsTheDevicePixels()
    {
        Swatch swatch(QRect(150, 100, 60, 40));
        swatch.show();
        QVERIFY(QTest::qWaitForWindowExposed(&swatch));

        TestServices fakes;
        RealPlatform real;
        AppWorkflow::Services services = fakes.services();
        real.applyTo(services);
        AppWorkflow workflow(services);
        const QRectF selection = QtScreenProvider::toGlobal(QRectF(150, 100, 60, 40));
        auto capture = [&] {
            PendingTask<CaptureOutcome> task(workflow.captureImage(selection));
            return task.wait(20000) ? task.result() : CaptureOutcome{};
        };
        CaptureOutcome outcome;
        QTRY_VERIFY((outcome = capture()).result && outcome.result->image.pixel(2, 2) == qRgb(250, 0, 0));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.result->captureRect, QRect(150, 100, 60, 40));
        QCOMPARE(outcome.result->image.size(), QSize(60 * scale, 40 * scale));
        QCOMPARE(outcome.result->image.pixel(60 * scale - 1, 40 * scale - 1), qRgb(0, 0, 250));
        QCOMPARE(outcome.result->image.pixel(60 - 1, 40 * scale - 1), qRgb(250, 0, 0));
        QCOMPARE(outcome.result->image.pixel(60, 0), qRgb(0, 0, 250));
        QFile::remove(outcome.result->filePath);
    }

    void dragTranslatesTheLineInsideAndCardsLandOnIt()
    {
        SourceWindow source;
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));

        TestServices fakes;
        fakes.settings().setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        FakeAlertPresenter &alerts = fakes.alerts;
        RealPlatform real;
        // Its models load while the selection is made, once the screen reader's have:
        // engines starting together would share Tesseract's global settings.
        screenReader().waitForStart();
        real.recognizer.startInBackground();
        CaptureOverlayController selection(real.screens, fakes.settings(), real.display);
        PinnedResultPanelController pinned(real.screens, real.display);
        AppWorkflow::Services services = fakes.services();
        real.applyTo(services);
        services.overlayController = &selection;
        services.pinnedResultController = &pinned;
        WorkflowWithResultOverlay served(services);
        AppWorkflow &workflow = served.workflow;
        TranslationResultPanelController &results = served.resultOverlay;

        workflow.handleHotkeyTrigger();
        QTRY_VERIFY(selection.isOpen());
        // Mapped, so the drag lands on it.
        QVERIFY(QTest::qWaitForWindowExposed(selection.panel()));

        // Only the first line lies inside the dragged rectangle.
        const QRect area = SourceWindow::lineArea(0).translated(source.geometry().topLeft());
        const QPoint from = area.topLeft() - QPoint(4, 4);
        const QPoint to = area.bottomRight() + QPoint(4, 4);
        QVERIFY(xdotoolServing({u"mousemove"_s, pixels(from.x()), pixels(from.y()), u"mousedown"_s, u"1"_s,
                                u"mousemove"_s, pixels(from.x() + 40), pixels(from.y() + 10), u"mousemove"_s,
                                pixels(to.x()), pixels(to.y()), u"mouseup"_s, u"1"_s}));

        QTRY_VERIFY_WITH_TIMEOUT(results.overlayPanel(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(workflow.translationStatus(), u"翻译完成"_s, 20000);
        QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.value(0).message));
        QCOMPARE(withoutSpaces(workflow.sourceText()).toLower(),
                 withoutSpaces(SourceWindow::lines[0]).toLower());
        QCOMPARE(workflow.translatedText(), u"请打开门"_s);

        // The selection as Qt geometry is the dragged rectangle, in points.
        QVERIFY(workflow.lastSelectionRect());
        const QRect dragged = QtScreenProvider::toQt(*workflow.lastSelectionRect()).toRect();
        QVERIFY(qAbs(dragged.left() - from.x()) <= 1 && qAbs(dragged.top() - from.y()) <= 1);
        QVERIFY(qAbs(dragged.right() - to.x()) <= 2 && qAbs(dragged.bottom() - to.y()) <= 2);

        // The result card lies over the line and shows the translation there.
        TranslationOverlayView *view = results.overlayView();
        QVERIFY(view);
        const QRect card = QtScreenProvider::toQt(view->activeFrame()).toRect();
        QVERIFY2(card.contains(area.center()),
                 qPrintable(
                     u"card %1,%2 %3x%4"_s.arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height())));
        QTest::qWait(100);
        QString shown;
        QTRY_VERIFY2_WITH_TIMEOUT((shown = readScreen(card)).contains(u"请打开门"_s), qPrintable(shown),
                                  10000);

        // A pinned card opens at the card's frame and shows the translation there too. (The
        // overlay's flip opens first, so no wait of the closed overlay outlives the test.)
        QTRY_VERIFY(view->allowsToggle());
        workflow.pinCurrentResult(view->activeFrame(), true, false);
        QTRY_COMPARE(pinned.panels().size(), 1);
        QTRY_VERIFY(!results.overlayPanel());
        FloatingPanel *panel = pinned.panels().first().panel;
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(panel->geometry(), card);
        QTRY_VERIFY2_WITH_TIMEOUT((shown = readScreen(card)).contains(u"请打开门"_s), qPrintable(shown),
                                  10000);

        // The closed overlay goes before the workflow it observes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

int main(int argc, char **argv)
{
    // Before the application exists: Qt reads the scale once, when it starts.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QApplication app(argc, argv);
    TestX11ScaledDesktop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11_scaled_desktop.moc"
