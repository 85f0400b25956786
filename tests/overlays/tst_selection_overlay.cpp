// The selection overlay: dragging, the 8-point threshold, Escape and the dim layer.
#include "support/Fakes.h"
#include "support/TemporarySettingsStore.h"

#include "overlays/CaptureOverlayController.h"
#include "overlays/FloatingPanel.h"
#include "settings_store/SettingsStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Records the key presses that reach the object it watches.
class KeyRecorder : public QObject
{
public:
    // Key codes in arrival order, one entry per KeyPress that reaches a watched object; a repeated
    // key is recorded each time.
    QList<int> keys;

protected:
    // Returning false lets every event go on to its target, so installing the recorder never
    // changes what the overlay or another window receives. It only observes.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent *>(event)->key());
        return false;
    }
};

// Everything the two callbacks handed to present() saw. openDuringCallback gets one entry per call
// of either callback, so its length is the total number of callbacks made.
struct Outcome {
    QList<QRectF> selections;
    int cancels = 0;
    QList<bool> openDuringCallback;
};

// Turns a rectangle in view coordinates (origin at the panel's top left, y growing downward) into
// the form the selection callback reports, with y counted upward from the primary screen's bottom
// edge. Example, for a primary screen at (0, 0, 1920, 1080): view rect (100, 100, 9, 9) gives x =
// 100 and y = 0 + 1080 - 100 - 9 = 971, with size 9 x 9.
QRectF expectedGlobal(const QRectF &viewRect)
{
    const QRectF primary = QGuiApplication::primaryScreen()->geometry();
    return QRectF(viewRect.x() - primary.x(),
                  primary.y() + primary.height() - viewRect.y() - viewRect.height(), viewRect.width(),
                  viewRect.height());
}

} // namespace

class TestSelectionOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and data row. The fixture members below are shared across
    // tests, so anything a test stores in them must be reset here.
    void cleanup();

    void coversTheScreenUnderThePointer();
    void drag_data();
    void drag();
    void otherButtonsDoNothing();
    void escapeCancelsAndIsSwallowed();
    void otherKeysPassOn();
    void forceDismissCallsNothing();
    void noScreenCancelsAtOnce();
    void dimLayerFollowsTheStoredLevel_data();
    void dimLayerFollowsTheStoredLevel();
    void holeShowsTheScreenWithBlueOutline();
    void screenBeneathIsPaintedOnlyWithoutACompositor_data();
    void screenBeneathIsPaintedOnlyWithoutACompositor();

private:
    void open(CaptureOverlayController &controller, Outcome &outcome);

    QtScreenProvider m_screens;
    TemporarySettingsStore m_settings;
    FakeDisplayServer m_display;
};

void TestSelectionOverlay::cleanup()
{
    // Removes the dim level so the next test paints with the default level.
    m_settings.remove(SettingsKeys::overlayDimLevel);
    m_display.compositor = false;
    m_display.screenPicture = QPixmap();
    m_display.grabs.clear();
}

void TestSelectionOverlay::open(CaptureOverlayController &controller, Outcome &outcome)
{
    controller.present(
        [&controller, &outcome](QRectF rect) {
            outcome.selections.append(rect);
            // Recording isOpen() inside the callback lets tests assert the overlay has already
            // closed by the time a handler runs.
            outcome.openDuringCallback.append(controller.isOpen());
        },
        [&controller, &outcome] {
            ++outcome.cancels;
            outcome.openDuringCallback.append(controller.isOpen());
        });
    QVERIFY(controller.isOpen());
    // Waits for the panel to be shown on screen, so the simulated mouse and key events that follow
    // reach a window that is actually displayed.
    QVERIFY(QTest::qWaitForWindowExposed(controller.panel()));
}

void TestSelectionOverlay::coversTheScreenUnderThePointer()
{
    CaptureOverlayController controller(m_screens, m_settings, m_display);
    Outcome outcome;
    open(controller, outcome);
    FloatingPanel *panel = controller.panel();
    // The panel sits at the screen-saver level and covers the whole primary screen. Its view fills
    // the panel from (0, 0), and before any press there is no selection.
    QCOMPARE(panel->level(), FloatingPanel::Level::screenSaver);
    QCOMPARE(panel->geometry(), QGuiApplication::primaryScreen()->geometry());
    QCOMPARE(controller.view()->geometry(), QRect(QPoint(0, 0), panel->size()));
    QVERIFY(!controller.view()->selectionRect());
    controller.forceDismiss();
}

void TestSelectionOverlay::drag_data()
{
    // A selection needs both width and height above 8. A row at exactly 8 in either direction
    // cancels, and so does a plain click. The expected rectangle is normalised whatever the drag
    // direction: (309, 209) to (100, 100) gives (100, 100, 209, 109).
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("selects");
    QTest::addColumn<QRectF>("viewRect");

    QTest::newRow("9 x 9 selects") << QPoint(100, 100) << QPoint(109, 109) << true << QRectF(100, 100, 9, 9);
    QTest::newRow("lower right to upper left")
        << QPoint(309, 209) << QPoint(100, 100) << true << QRectF(100, 100, 209, 109);
    QTest::newRow("upper left to lower right")
        << QPoint(100, 100) << QPoint(309, 209) << true << QRectF(100, 100, 209, 109);
    QTest::newRow("8 x 8 cancels") << QPoint(100, 100) << QPoint(108, 108) << false << QRectF();
    QTest::newRow("8 wide cancels") << QPoint(100, 100) << QPoint(108, 300) << false << QRectF();
    // Dragging upward from y 300 to 292 leaves a height of 8, which cancels even though the width
    // is 300.
    QTest::newRow("8 high, dragged upwards, cancels")
        << QPoint(100, 300) << QPoint(400, 292) << false << QRectF();
    QTest::newRow("300 x 6 cancels") << QPoint(100, 100) << QPoint(400, 106) << false << QRectF();
    QTest::newRow("click cancels") << QPoint(100, 100) << QPoint(100, 100) << false << QRectF();
}

void TestSelectionOverlay::drag()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, selects);
    QFETCH(QRectF, viewRect);

    CaptureOverlayController controller(m_screens, m_settings, m_display);
    Outcome outcome;
    open(controller, outcome);
    QWidget *view = controller.view();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // The move to the midpoint makes the drag pass through an intermediate position before
    // reaching its end point.
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);

    QVERIFY(!controller.isOpen());
    // Exactly one callback, of either kind, is made per drag, and the overlay is already closed
    // when it is made.
    QCOMPARE(outcome.openDuringCallback, QList<bool>{false});
    if (selects) {
        QCOMPARE(outcome.cancels, 0);
        QCOMPARE(outcome.selections, QList<QRectF>{expectedGlobal(viewRect)});
    } else {
        QCOMPARE(outcome.cancels, 1);
        QVERIFY(outcome.selections.isEmpty());
    }
}

void TestSelectionOverlay::otherButtonsDoNothing()
{
    CaptureOverlayController controller(m_screens, m_settings, m_display);
    Outcome outcome;
    open(controller, outcome);
    QWidget *view = controller.view();
    // A right click neither cancels nor starts a selection.
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(50, 50));
    QVERIFY(controller.isOpen());
    // A middle click during a left drag leaves the drag going.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(200, 150));
    QTest::mouseClick(view, Qt::MiddleButton, {}, QPoint(200, 150));
    QVERIFY(controller.isOpen());
    QTest::mouseMove(view, QPoint(300, 200));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(300, 200));
    QCOMPARE(outcome.cancels, 0);
    // The selection runs from (100, 100) to (300, 200), a 200 x 100 rectangle; the middle click at
    // (200, 150) did not end or restart the drag.
    QCOMPARE(outcome.selections, QList<QRectF>{expectedGlobal(QRectF(100, 100, 200, 100))});
}

void TestSelectionOverlay::escapeCancelsAndIsSwallowed()
{
    CaptureOverlayController controller(m_screens, m_settings, m_display);
    Outcome outcome;
    open(controller, outcome);
    QWidget *view = controller.view();
    KeyRecorder recorder;
    view->installEventFilter(&recorder);
    // Filters sit on both the view and the panel, so an Escape reaching either one would be
    // recorded.
    controller.panel()->installEventFilter(&recorder);

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(view, QPoint(150, 150));
    QTest::keyClick(view, Qt::Key_Escape);

    QVERIFY(!controller.isOpen());
    QCOMPARE(outcome.cancels, 1);
    QVERIFY(outcome.selections.isEmpty());
    // Passes only if no Escape KeyPress reached the view's or the panel's filters. The overlay
    // consumed it while also cancelling the drag in progress.
    QVERIFY(!recorder.keys.contains(Qt::Key_Escape));

    // Closed, the overlay no longer takes Escape from the rest of the application.
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    KeyRecorder otherRecorder;
    other.installEventFilter(&otherRecorder);
    QTest::keyClick(&other, Qt::Key_Escape);
    // After closing, a different window gets Escape normally, and the cancel count stays at 1.
    QCOMPARE(otherRecorder.keys, QList<int>{Qt::Key_Escape});
    QCOMPARE(outcome.cancels, 1);
}

void TestSelectionOverlay::otherKeysPassOn()
{
    CaptureOverlayController controller(m_screens, m_settings, m_display);
    Outcome outcome;
    open(controller, outcome);
    KeyRecorder recorder;
    controller.view()->installEventFilter(&recorder);

    QTest::keyClick(controller.view(), Qt::Key_A);
    QTest::keyClick(controller.view(), Qt::Key_Return);

    // Keys other than Escape reach the view unchanged and leave the overlay open.
    QCOMPARE(recorder.keys, (QList<int>{Qt::Key_A, Qt::Key_Return}));
    QVERIFY(controller.isOpen());
    QCOMPARE(outcome.cancels, 0);
    controller.forceDismiss();
}

void TestSelectionOverlay::forceDismissCallsNothing()
{
    CaptureOverlayController controller(m_screens, m_settings, m_display);
    // On a closed controller, forceDismiss() has no callbacks to call and changes nothing.
    controller.forceDismiss(); // closed: nothing happens

    Outcome outcome;
    open(controller, outcome);
    // QPointer becomes null once the view is destroyed. QTRY_VERIFY keeps running the event loop,
    // so a deferred deletion has time to happen.
    QPointer<QWidget> view = controller.view();
    // A press with no release leaves a drag in progress, and the dismissal must drop it without
    // reporting it.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 50));
    controller.forceDismiss();
    QVERIFY(!controller.isOpen());
    QTRY_VERIFY(!view); // the panel and its view go with the close
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // Escape after a forced dismissal must not call the cancel callback of the presentation that
    // was dismissed.
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(outcome.cancels, 0);
    QVERIFY(outcome.selections.isEmpty());

    // A later presentation starts over.
    open(controller, outcome);
    // The unreleased press from the dismissed presentation does not carry over into the new one.
    QVERIFY(!controller.view()->selectionRect());
    controller.forceDismiss();
}

void TestSelectionOverlay::noScreenCancelsAtOnce()
{
    FakeScreens none;
    none.list.clear();
    CaptureOverlayController controller(none, m_settings, m_display);
    int cancels = 0;
    // With no screen, present() calls the cancel callback before it returns and never opens. Any
    // selection callback fails the test.
    controller.present([](QRectF) { QFAIL("no selection without a screen"); }, [&cancels] { ++cancels; });
    QCOMPARE(cancels, 1);
    QVERIFY(!controller.isOpen());
}

void TestSelectionOverlay::dimLayerFollowsTheStoredLevel_data()
{
    // The stored levels checked are 1 → 0.14, 3 → 0.25 and 5 → 0.38. An absent value and the
    // out-of-range values 0, 6 and -1 all fall back to 0.25.
    QTest::addColumn<std::optional<qint64>>("stored");
    QTest::addColumn<double>("alpha");
    QTest::newRow("absent") << std::optional<qint64>() << 0.25;
    QTest::newRow("0") << std::optional<qint64>(0) << 0.25;
    QTest::newRow("6") << std::optional<qint64>(6) << 0.25;
    QTest::newRow("-1") << std::optional<qint64>(-1) << 0.25;
    QTest::newRow("1") << std::optional<qint64>(1) << 0.14;
    QTest::newRow("5") << std::optional<qint64>(5) << 0.38;
}

void TestSelectionOverlay::dimLayerFollowsTheStoredLevel()
{
    QFETCH(std::optional<qint64>, stored);
    QFETCH(double, alpha);
    CaptureOverlayController controller(m_screens, m_settings, m_display);
    Outcome outcome;
    open(controller, outcome);
    SelectionOverlayView *view = controller.view();
    QPixmap white(view->size());
    white.fill(Qt::white);
    // A white backdrop makes the red channel show the dim alpha directly. At 0.25, red = 255 ×
    // 0.75 = 191.25, which rounds to 191.
    view->setBackdrop(white);

    // Read at every paint: a change while open shows at the next redraw.
    m_settings.setInteger(SettingsKeys::overlayDimLevel, 3);
    QCOMPARE(qRed(view->grab().toImage().pixel(10, 10)), qRound(255 * (1 - 0.25)));
    if (stored)
        m_settings.setInteger(SettingsKeys::overlayDimLevel, *stored);
    else
        m_settings.remove(SettingsKeys::overlayDimLevel);
    const QRgb pixel = view->grab().toImage().pixel(10, 10);
    // A tolerance of 1 allows for rounding when the alpha is blended.
    QVERIFY2(qAbs(qRed(pixel) - 255 * (1 - alpha)) <= 1.0, qPrintable(QString::number(qRed(pixel))));
    controller.forceDismiss();
}

void TestSelectionOverlay::holeShowsTheScreenWithBlueOutline()
{
    CaptureOverlayController controller(m_screens, m_settings, m_display);
    Outcome outcome;
    open(controller, outcome);
    SelectionOverlayView *view = controller.view();
    QPixmap white(view->size());
    white.fill(Qt::white);
    view->setBackdrop(white);

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(300, 200));
    const QImage frame = view->grab().toImage();
    // Inside the hole the backdrop shows undimmed. Outside it is dimmed at the default 0.25,
    // giving 191. At x 100, the left edge of the hole, the outline is mainly blue.
    QCOMPARE(frame.pixel(200, 150), qRgb(255, 255, 255)); // inside: undimmed
    QCOMPARE(qRed(frame.pixel(50, 50)), qRound(255 * 0.75)); // outside: dimmed
    const QColor edge = frame.pixelColor(100, 150);
    QVERIFY2(edge.blue() > 200 && edge.red() < 100, qPrintable(edge.name()));
    controller.forceDismiss();
}

void TestSelectionOverlay::screenBeneathIsPaintedOnlyWithoutACompositor_data()
{
    QTest::addColumn<bool>("compositor");
    QTest::newRow("no compositor: painted and kept") << false;
    QTest::newRow("compositor: shown through") << true;
}

// Without a compositor the overlay paints the screen taken just before it opened, and keeps
// that picture for the result overlay once a capture confirms it.
void TestSelectionOverlay::screenBeneathIsPaintedOnlyWithoutACompositor()
{
    QFETCH(bool, compositor);
    const QRectF frame = m_screens.mainScreen()->frame;
    QImage screen(frame.size().toSize(), QImage::Format_RGB32);
    screen.fill(Qt::white);
    m_display.compositor = compositor;
    m_display.screenPicture = QPixmap::fromImage(screen);

    CaptureOverlayController controller(m_screens, m_settings, m_display);
    Outcome outcome;
    open(controller, outcome);
    // A grab is recorded only without a compositor, and it is exactly one grab of the main
    // screen's frame.
    QCOMPARE(m_display.grabs, compositor ? QList<QRectF>{} : QList<QRectF>{frame});
    // An opaque pixel means the grabbed picture was painted. With a compositor the view lets the
    // screen show through there instead.
    QCOMPARE(controller.view()->grab().toImage().pixelColor(10, 10).alpha() == 255, !compositor);
    controller.forceDismiss();

    // Compares a region of the kept picture with a capture of the same region. The region is (10,
    // 10) with a size of 40 x 40, taken from the white screen image.
    m_display.compareScreenPictureWithCapture(QRect(10, 10, 40, 40), screen.copy(10, 10, 40, 40), frame);
    // The picture is kept after dismissal only when there was no compositor; with a compositor,
    // takeScreenPicture() is expected to return null.
    QCOMPARE(m_display.takeScreenPicture(frame).isNull(), compositor);
}

QTEST_MAIN(TestSelectionOverlay)
#include "tst_selection_overlay.moc"
