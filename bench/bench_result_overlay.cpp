// How fast the result overlay shows what it has: from the mouse-up that ends a selection to
// the first frame showing the recognised text (real selection overlay, capture helper and
// recognizer; needs an X server; the recognizer is started as the application starts it,
// so the first selection after start is among the rounds), with the time each stage of
// that road took (overlay hidden, the pause, capture, recognition, overlay shown, frame
// painted); the same for selections made after the engines were let go (as a few idle
// minutes do), which load them again from the shortcut on; from a translation's arrival
// to the frame that shows it, and what one frame of the overlay costs to paint.
//
//   QUORVANE_CAPTURE_HELPER=build/src/quorvane-capture
//       tests/support/run-test.sh x11 build/bench/bench_result_overlay [rounds]
#include "support/FakeLocalEngine.h"
#include "support/Fakes.h"
#include "support/TestServices.h"

#include "overlays/CaptureOverlayController.h"
#include "overlays/FloatingPanel.h"
#include "overlays/TranslationOverlayView.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/CaptureCommand.h"
#include "platform/Clock.h"
#include "platform/ProcessMemory.h"
#include "platform/TextRecognizer.h"
#include "settings_store/SettingsStore.h"
#include "support/StagedWorkflow.h"
#include "workflow/AppWorkflow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The stages of the road from mouse-up to the first frame, in the order they are reached.
enum Stage {
    selectionHidden,
    waitEnded,
    captureStarted,
    captureDone,
    recognitionStarted,
    recognitionDone,
    resultShown,
    stageCount
};
const std::array<const char *, stageCount> stageNames{
    "  mouse-up -> selection overlay hidden",    "  hidden -> end of the 120 ms wait",
    "  wait end -> capture helper started",      "  capture helper run (from its release)",
    "  helper done -> recognition started",      "  recognition",
    "  recognition done -> result overlay shown"};

// Notes when a result view has finished painting a frame, and when the road passes each
// stage (the decorators below report theirs here).
class PaintWatcher : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && qobject_cast<SelectionOverlayView *>(watched))
            mark(selectionHidden);
        if (event->type() == QEvent::Show && qobject_cast<TranslationOverlayView *>(watched))
            mark(resultShown);
        if (event->type() != QEvent::Paint || !qobject_cast<TranslationOverlayView *>(watched))
            return false;
        watched->event(event); // paint now, so the time taken is the frame's end
        // The first frame counts; a repaint that follows within the same round of events
        // must not move its time.
        if (!painted)
            paintedAt = clock.nsecsElapsed();
        painted = true;
        return true;
    }
    void mark(Stage stage)
    {
        if (!stages[stage])
            stages[stage] = clock.nsecsElapsed();
    }
    QElapsedTimer clock;
    bool painted = false;
    qint64 paintedAt = 0;
    std::array<qint64, stageCount> stages{};
};

// The real clock, noting when the road's pause before the capture ends.
class StageClock final : public Clock
{
public:
    explicit StageClock(PaintWatcher &watcher)
        : m_watcher(watcher)
    {
    }
    TimePoint now() const override { return m_real.now(); }
    void callAfter(Duration duration, QObject *context, std::function<void()> callback) override
    {
        // The pause before the capture: 120 ms from the release, less what has passed.
        if (duration > std::chrono::milliseconds(120)) {
            m_real.callAfter(duration, context, std::move(callback));
            return;
        }
        m_real.callAfter(duration, context, [this, callback = std::move(callback)] {
            m_watcher.mark(waitEnded);
            callback();
        });
    }

private:
    PaintWatcher &m_watcher;
    SystemClock m_real;
};

// The real capture helper, timed.
class StageCapture final : public CaptureCommand
{
public:
    StageCapture(CaptureCommand &real, PaintWatcher &watcher)
        : m_real(real)
        , m_watcher(watcher)
    {
    }
    QCoro::Task<CaptureCommandResult> run(QString program, QStringList arguments, Clock &clock,
                                          Clock::Duration limit) override
    {
        m_watcher.mark(captureStarted);
        CaptureCommandResult result = co_await m_real.run(program, arguments, clock, limit);
        m_watcher.mark(captureDone);
        co_return result;
    }
    // A helper started ahead is timed from its release.
    std::unique_ptr<PendingCapture> start(const QString &program, const QStringList &arguments) override
    {
        std::unique_ptr<PendingCapture> real = m_real.start(program, arguments);
        return real ? std::make_unique<Pending>(std::move(real), m_watcher) : nullptr;
    }

private:
    class Pending final : public PendingCapture
    {
    public:
        Pending(std::unique_ptr<PendingCapture> real, PaintWatcher &watcher)
            : m_real(std::move(real))
            , m_watcher(watcher)
        {
        }
        const QStringList &arguments() const override { return m_real->arguments(); }
        QCoro::Task<CaptureCommandResult> release(Clock &clock, Clock::Duration limit) override
        {
            m_watcher.mark(captureStarted);
            CaptureCommandResult result = co_await m_real->release(clock, limit);
            m_watcher.mark(captureDone);
            co_return result;
        }

    private:
        std::unique_ptr<PendingCapture> m_real;
        PaintWatcher &m_watcher;
    };

    CaptureCommand &m_real;
    PaintWatcher &m_watcher;
};

// The real recognizer, timed.
class StageRecognizer final : public TextRecognizer
{
public:
    StageRecognizer(TextRecognizer &real, PaintWatcher &watcher)
        : m_real(real)
        , m_watcher(watcher)
    {
    }
    QCoro::Task<TextRecognitionResult> recognize(QString filePath, std::stop_token stop) override
    {
        m_watcher.mark(recognitionStarted);
        TextRecognitionResult result = co_await m_real.recognize(filePath, stop);
        m_watcher.mark(recognitionDone);
        co_return result;
    }
    void prepare() override { m_real.prepare(); }

private:
    TextRecognizer &m_real;
    PaintWatcher &m_watcher;
};

// The processor time this process has used, all threads together.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The q-quantile of samples sorted in place; at least one sample.
double quantile(std::vector<double> &ms, double q)
{
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
}

void report(const char *what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%-52s no samples\n", what);
        return;
    }
    std::printf("%-52s n=%3zu  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", what, ms.size(),
                quantile(ms, 0.5), quantile(ms, 0.95), quantile(ms, 1.0));
}

void processEventsFor(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool waitForPaint(PaintWatcher &watcher, int timeoutMs = 2000)
{
    QElapsedTimer waited;
    waited.start();
    while (!watcher.painted && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return watcher.painted;
}

// Three lines of English on white, for the recognizer to read.
class SourceWindow : public QWidget
{
public:
    SourceWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(200, 200, 640, 300);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(34);
        p.setFont(font);
        const QStringList lines{u"Open the door"_s, u"Read this book"_s, u"Close the window"_s};
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(50, 40 + i * 70, 540, 70), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
};

QList<OverlayTextSegment> threeLines()
{
    return {OverlayTextSegment(u"The quick brown fox jumps over"_s, QRectF(0.04, 0.05, 0.9, 0.25)),
            OverlayTextSegment(u"the lazy dog near the river bank"_s, QRectF(0.04, 0.37, 0.92, 0.25)),
            OverlayTextSegment(u"before the sun goes down."_s, QRectF(0.04, 0.69, 0.7, 0.25))};
}

} // namespace

int main(int argc, char *argv[])
{
    // The heap kept as the application keeps it.
    ProcessMemory::returnLargeBlocks();
    QApplication app(argc, argv);
    TestServices fakes;
    RealPlatform real;
    // As at the application's start: the engines start while the rest comes up.
    QElapsedTimer startedAt;
    startedAt.start();
    real.recognizer.startInBackground();
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;

    PaintWatcher watcher;
    watcher.clock.start();
    app.installEventFilter(&watcher);
    StageClock stageClock(watcher);
    StageCapture stageCapture(real.capture, watcher);
    StageRecognizer stageRecognizer(real.recognizer, watcher);

    FakeLocalEngine &engine = fakes.engine;
    CaptureOverlayController selection(real.screens, fakes.settings(), real.display);
    AppWorkflow::Services services = fakes.services();
    real.applyTo(services);
    services.localEngine = &engine;
    services.overlayController = &selection;
    services.clock = &stageClock;
    services.captureCommand = &stageCapture;
    services.textRecognizer = &stageRecognizer;
    WorkflowWithResultOverlay<StagedWorkflow> served(services);
    StagedWorkflow &workflow = served.workflow;
    TranslationResultPanelController &controller = served.resultOverlay;

    // Mouse-up to the first frame showing the recognised text: the selection overlay hands
    // the rectangle over on mouse-up; the road waits, captures, recognises and presents.
    struct Road {
        std::vector<double> mouseUpToFirstFrame;
        std::array<std::vector<double>, stageCount + 1> stageMs; // the last: result shown -> first frame
    };
    Road warm; // the engines kept from start-up or the selection before
    Road released; // the engines let go before each selection, as after idle minutes
    if (QGuiApplication::platformName() == u"xcb"_s) {
        fakes.settings().setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        FakeAlertPresenter &alerts = fakes.alerts;
        engine.delay = std::chrono::milliseconds(2000); // the translation comes after the frame
        SourceWindow source;
        source.show();
        for (int i = 0; i < 50 && !source.isVisible(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        processEventsFor(300);
        // The user's first selection comes after the application has started, engines
        // included; how long they take to start is printed on its own.
        real.recognizer.waitForStart();
        std::printf("recognition engines started (off the main thread)     %7.2f ms after start\n",
                    startedAt.nsecsElapsed() / 1e6);
        // Qt (200, 240) to (800, 450) is global y 900 - 450 = 450 up to 660.
        const QRectF selected(220, 450, 580, 220);
        // The same rectangle in the overlay's view, which covers the screen.
        const QRect dragged = QtScreenProvider::toQt(selected).toRect();
        auto select = [&](Road &road) {
            workflow.handleHotkeyTrigger();
            QElapsedTimer waited;
            waited.start();
            while (!(selection.view() && selection.view()->isVisible()) && waited.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!selection.view())
                return false;
            QWidget *view = selection.view();
            // Dragged as a hand does: it starts a moment after the dimmed screen appears and
            // moves at the screen's 60 Hz, letting go right after the last move.
            processEventsFor(150);
            QTest::mousePress(view, Qt::LeftButton, {}, dragged.topLeft());
            constexpr int moves = 10;
            for (int step = 1; step <= moves; ++step) {
                QTest::mouseMove(
                    view, dragged.topLeft() + (dragged.bottomRight() - dragged.topLeft()) * step / moves);
                processEventsFor(16);
            }
            watcher.painted = false;
            watcher.stages.fill(0);
            const qint64 mouseUp = watcher.clock.nsecsElapsed();
            QTest::mouseRelease(view, Qt::LeftButton, {}, dragged.bottomRight());
            if (!waitForPaint(watcher, 10000) || workflow.sourceSegments().size() != 3) {
                std::printf("no overlay with three recognised lines (%s)\n",
                            qPrintable(alerts.alerts.value(0).message));
                return false;
            }
            road.mouseUpToFirstFrame.push_back((watcher.paintedAt - mouseUp) / 1e6);
            qint64 previous = mouseUp;
            for (int stage = 0; stage < stageCount; ++stage) {
                const qint64 at = watcher.stages[size_t(stage)] ? watcher.stages[size_t(stage)] : previous;
                road.stageMs[size_t(stage)].push_back((at - previous) / 1e6);
                previous = at;
            }
            road.stageMs[stageCount].push_back((watcher.paintedAt - previous) / 1e6);
            controller.dismiss();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // A user reads the result before selecting again; meanwhile the windows under
            // the closed overlay repaint, so the next selection's screen picture is current.
            processEventsFor(300);
            return true;
        };
        for (int i = 0; i < std::min(rounds, 20); ++i) {
            if (!select(warm))
                break;
        }
        // What loading the engines again costs, apart from any selection: the time to wait
        // and the processor time it takes (the models load side by side on their threads).
        for (int i = 0; i < 3; ++i) {
            real.recognizer.release();
            QElapsedTimer loading;
            loading.start();
            const double cpuBefore = processCpuMs();
            real.recognizer.start();
            std::printf("engines loaded again after a release           %7.2f ms (processor time %7.2f ms)\n",
                        loading.nsecsElapsed() / 1e6, processCpuMs() - cpuBefore);
        }
        for (int i = 0; i < std::min(rounds, 20); ++i) {
            real.recognizer.release();
            if (!select(released))
                break;
        }
        engine.delay = std::chrono::milliseconds(0);
        source.hide();
        processEventsFor(2200); // let the delayed translations of those rounds arrive and go
    }

    // The online engine is active so the view runs nothing itself; translations arrive
    // through the handlers as the online path delivers them.
    const QRectF selectionRect(200, 400, 420, 120);
    workflow.setSourceText(
        u"The quick brown fox jumps over\nthe lazy dog near the river bank\nbefore the sun goes down."_s);
    workflow.setSourceSegments(threeLines());
    workflow.setActiveResultProvider(TranslationProvider::deepseek);

    // Arrival of a translation to its painted frame.
    std::vector<double> arrival;
    std::vector<double> presentToFirstFrame;
    for (int i = 0; i < rounds; ++i) {
        watcher.painted = false;
        const qint64 presented = watcher.clock.nsecsElapsed();
        controller.present(selectionRect, workflow.sourceText());
        if (!waitForPaint(watcher))
            break;
        presentToFirstFrame.push_back((watcher.paintedAt - presented) / 1e6);
        QCoreApplication::processEvents();

        const QList<OverlayTextSegment> translated{
            OverlayTextSegment(u"敏捷的棕色狐狸跳过"_s, threeLines()[0].rect),
            OverlayTextSegment(u"河岸边那只懒狗"_s, threeLines()[1].rect),
            OverlayTextSegment(u"在太阳落山之前。"_s, threeLines()[2].rect)};
        watcher.painted = false;
        const qint64 arrived = watcher.clock.nsecsElapsed();
        workflow.handleSegmentTranslationSuccess(translated);
        if (!waitForPaint(watcher))
            break;
        arrival.push_back((watcher.paintedAt - arrived) / 1e6);
        controller.dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One frame of the open overlay, painted into an image of the screen's size.
    std::vector<double> positionedFrame;
    std::vector<double> compactFrame;
    controller.present(selectionRect, workflow.sourceText());
    waitForPaint(watcher);
    TranslationOverlayView *view = controller.overlayView();
    QImage image(view->size() * view->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(view->devicePixelRatio());
    app.removeEventFilter(&watcher);
    for (int i = 0; i < rounds * 3; ++i) {
        QElapsedTimer t;
        t.start();
        view->render(&image);
        positionedFrame.push_back(t.nsecsElapsed() / 1e6);
    }
    workflow.setSourceSegments({threeLines().first()});
    workflow.handleTranslationSuccess(
        u"敏捷的棕色狐狸跳过了河岸边那只懒狗，在太阳落山之前回到了自己的窝里。"_s);
    for (int i = 0; i < rounds * 3; ++i) {
        QElapsedTimer t;
        t.start();
        view->render(&image);
        compactFrame.push_back(t.nsecsElapsed() / 1e6);
    }
    controller.dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::printf("platform: %s, screen %dx%d\n", qPrintable(QGuiApplication::platformName()),
                view ? image.width() : 0, view ? image.height() : 0);
    auto reportRoad = [](const char *what, Road &road, const char *first) {
        report(what, road.mouseUpToFirstFrame);
        if (road.mouseUpToFirstFrame.empty())
            return;
        std::printf("%-52s %7.2f ms\n", first, road.mouseUpToFirstFrame.front());
        std::printf("  stages (the first selection's, then all selections'):\n");
        for (int stage = 0; stage <= stageCount; ++stage) {
            const char *name =
                stage < stageCount ? stageNames[size_t(stage)] : "  result overlay shown -> first frame";
            std::vector<double> &ms = road.stageMs[size_t(stage)];
            std::printf("%-44s first %7.2f ms ", name, ms.front());
            std::printf(" median %7.2f ms  p95 %7.2f ms\n", quantile(ms, 0.5), quantile(ms, 0.95));
        }
    };
    reportRoad("mouse-up to first frame with the recognised text", warm,
               "  of which the first selection after start");
    reportRoad("the same, engines let go before each selection", released,
               "  of which the first such selection");
    report("present() to first painted frame (recognised text)", presentToFirstFrame);
    report("translation arrival to its painted frame", arrival);
    report("paint one frame, positioned, 3 lines", positionedFrame);
    report("paint one frame, compact Chinese block", compactFrame);
    return 0;
}
