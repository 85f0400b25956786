// The trigger and the selection road, with stand-ins for the capture command, the
// recognizer and the overlays.
#include "support/CaptureFakes.h"
#include "support/Fakes.h"
#include "support/FileModes.h"
#include "support/HangingHelper.h"
#include "support/ManualClock.h"
#include "support/TestServices.h"

#include "platform/CaptureFolder.h"
#include "platform/LocalTranslation.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"
#include "workflow/TranslationResourceChecker.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An on-device engine whose directions all have one availability.
class StatusEngine : public LocalTranslation::Engine
{
public:
    std::unique_ptr<LocalTranslation::Session> makeSession(const LocalTranslation::Configuration &) override
    {
        return nullptr;
    }
    // Completes at once with the stored availability and ignores both language arguments.
    QCoro::Task<LocalTranslation::LanguageStatus> status(QString, QString) override { co_return answer; }
    // Reset to installed in init, so only the tests that set unsupported see directions refused.
    LocalTranslation::LanguageStatus answer = LocalTranslation::LanguageStatus::installed;
};

// The permission message shown when screen recording is already refused at the trigger; it differs
// from the one after a capture, and the two tests tell the two cases apart by this text.
const QString missingAtTrigger =
    u"屏幕录制授权还在确认中，或尚未生效。请回到设置页等待状态确认；超过 30 秒仍显示未授权，再重新检查系统设置。"_s;
// The permission message for a capture that read no text while screen recording had been withdrawn
// after the trigger; the failures row "no text, screen recording gone" expects it instead of the
// no-text message.
const QString missingAfterCapture =
    u"还没有授予屏幕录制权限，或授权仍在确认中。请回到设置页等待状态确认；超过 30 秒仍显示未授权，再重新检查系统设置。"_s;
// Shared by the "no text" and "only white space" rows of failures, since text made only of spaces
// is treated as no text at all.
const QString noTextMessage =
    u"所选区域里没有识别到可翻译文字。可以试试扩大一点范围，或重新框选对比更清晰的文字。"_s;

// A workflow with the test's services whose capture runs `helper` as the capture helper,
// through the real capture command.
struct WorkflowOverHelper {
    // realHelper saves the environment variable before anything else, and command is built before
    // workflow because the workflow is handed a pointer to it. The variable is pointed at the
    // hanging helper only in the body, after both members exist.
    WorkflowOverHelper(const HangingHelper &helper, AppWorkflow::Services services)
        : realHelper(qgetenv("QUORVANE_CAPTURE_HELPER"))
        , workflow(withCommand(services, command))
    {
        qputenv("QUORVANE_CAPTURE_HELPER", QFile::encodeName(helper.program()));
    }
    // Puts back the value saved at construction, so later tests run with the capture helper they
    // started with.
    ~WorkflowOverHelper() { qputenv("QUORVANE_CAPTURE_HELPER", realHelper); }

    // Takes the services by value, so only this copy points at the real process command; the
    // test's own workflow keeps its fake command.
    static AppWorkflow::Services withCommand(AppWorkflow::Services services, CaptureCommand &command)
    {
        services.captureCommand = &command;
        return services;
    }

    // Set from the environment in the initializer list, so it holds the value from before the
    // constructor body replaced it.
    const QByteArray realHelper;
    // The real process-running capture command; it must outlive workflow, which its declaration
    // order ensures, since members are destroyed in reverse.
    ProcessCaptureCommand command;
    AppWorkflow workflow;
};

} // namespace

// Drives AppWorkflow from the hotkey trigger through selection, capture, recognition and
// translation, with fakes for each service and a manual clock for every timed pause.
class TestRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstRunIncomplete_data();
    void firstRunIncomplete();
    void screenRecordingMissingAtTrigger();
    void triggerWhileAnAlertIsUpStartsNothing_data();
    void triggerWhileAnAlertIsUpStartsNothing();
    void triggerPresentsOverlayAndClearsPreviousResult();
    void cancelledSelection();
    void captureWaitsForTheOverlayToClear_data();
    void captureWaitsForTheOverlayToClear();
    void aHelperStartedAheadIsCalledOffWithItsRoad();
    void recognisedTextOnDevice_data();
    void recognisedTextOnDevice();
    void captureArguments_data();
    void captureArguments();
    void failures_data();
    void failures();
    void aHelperThatHangsIsKilledAndNothingIsCaptured();
    void aReadingUnderWayEndsAndShowsNothing_data();
    void aReadingUnderWayEndsAndShowsNothing();
    void quitEndsTheCaptureUnderWay();
    void unknownProviderUsesOnDevice();
    void onlineEngine();
    void copyModeSourceCopiesBeforeTranslation();
    void unsupportedDirectionOpensNoOverlay();
    void wholeFourKScreen();
    void averageLuminance_data();
    void averageLuminance();
    void joinedText();

private:
    // The capture files this test's captures were told to write that are still there;
    // whatever else lies in the temporary folder belongs to someone else.
    QStringList capturesLeft() const;
    // Selects rect through the overlay and waits until the road has ended.
    void select(const QRectF &rect, const QString &finalOverlayStatus);

    // Rebuilt in every init, so the counters and recorded calls of one test never leak into the
    // next.
    std::unique_ptr<TestServices> m_fakes;
    // Outlives every workflow and checker built in init, since both hold its address.
    StatusEngine m_engine;
    // Time only moves when a test advances it, so the 120 ms overlay pause and the capture time
    // limit pass exactly when a test says so.
    ManualClock m_clock;
    // Holds references to m_engine and the fakes' settings, so it is destroyed before m_fakes in
    // cleanup.
    std::unique_ptr<TranslationResourceChecker> m_checker;
    std::unique_ptr<AppWorkflow> m_workflow;
};

// Leaves every test with first run done, the on-device engine reporting installed, and default
// provider, copy and direction settings.
void TestRoad::init()
{
    m_fakes = std::make_unique<TestServices>();
    // The engine member outlives single tests, so its answer is put back here rather than by a
    // fresh object.
    m_engine.answer = LocalTranslation::LanguageStatus::installed;

    SettingsStore &settings = m_fakes->settings();
    // Removes any value an earlier test stored for these keys, so each test reads the settings'
    // defaults unless it sets them itself.
    for (const QString &key : {SettingsKeys::hasCompletedFirstRun, SettingsKeys::translationProvider,
                               SettingsKeys::copyMode, SettingsKeys::translationDirectionMode})
        settings.remove(key);
    settings.setBoolean(SettingsKeys::hasCompletedFirstRun, true);

    // Built before the workflow, which is given its address through the services.
    m_checker = std::make_unique<TranslationResourceChecker>(m_engine, m_fakes->settings());
    // Starts from the fakes' services and swaps in the engine, checker and clock owned by this
    // test.
    AppWorkflow::Services services = m_fakes->services();
    services.localEngine = &m_engine;
    services.resourceChecker = m_checker.get();
    services.clock = &m_clock;
    m_workflow = std::make_unique<AppWorkflow>(services);
}

// Destroys the workflow before the checker it points at, and deletes leftover captures before
// m_fakes, because capturesLeft reads the fake capture command's records.
void TestRoad::cleanup()
{
    m_workflow.reset();
    m_checker.reset();
    for (const QString &file : capturesLeft())
        QFile::remove(file);
    m_fakes.reset();
}

// The last argument of each recorded call is the output file. A helper started ahead and the run
// it becomes carry the same arguments, so paths already listed are skipped.
QStringList TestRoad::capturesLeft() const
{
    QStringList left;
    for (const QList<QStringList> &calls : {m_fakes->capture.runs, m_fakes->capture.startedAhead}) {
        for (const QStringList &arguments : calls) {
            // An empty argument list has no output file to check, so it is passed over.
            if (!arguments.isEmpty() && QFile::exists(arguments.last()) && !left.contains(arguments.last()))
                left.append(arguments.last());
        }
    }
    // Empty when every capture file has been removed, which is what the tests expect once a road
    // has ended.
    return left;
}

// Counts presents from before the trigger, so select also works on a second or third road in the
// same test.
void TestRoad::select(const QRectF &rect, const QString &finalOverlayStatus)
{
    const int before = m_fakes->selection.presentCount;
    m_workflow->handleHotkeyTrigger();
    // The overlay is presented by a task on the event loop, so this waits instead of comparing at
    // once.
    QTRY_COMPARE(m_fakes->selection.presentCount, before + 1);
    QVERIFY(m_fakes->selection.selectionHandler);
    m_fakes->selection.selectionHandler(rect);
    // Releases the 120 ms pause that lets the selection overlay leave the screen; it fails if the
    // workflow never started that wait.
    QVERIFY(m_clock.advanceWhenDue(120ms));
    // The road ends asynchronously after the capture and recognition, so the final status is
    // polled.
    QTRY_COMPARE(m_workflow->overlayStatus(), finalOverlayStatus);
}

// Both a missing key and a stored false count as first run not done.
void TestRoad::firstRunIncomplete_data()
{
    QTest::addColumn<std::optional<bool>>("stored");
    QTest::newRow("absent") << std::optional<bool>();
    QTest::newRow("false") << std::optional<bool>(false);
}

void TestRoad::firstRunIncomplete()
{
    QFETCH(std::optional<bool>, stored);
    // Clears the true written in init, so the absent row really has no stored value.
    m_fakes->settings().remove(SettingsKeys::hasCompletedFirstRun);
    if (stored)
        m_fakes->settings().setBoolean(SettingsKeys::hasCompletedFirstRun, *stored);

    // The first-run check answers synchronously: the status and alert are read straight after the
    // call.
    m_workflow->handleHotkeyTrigger();

    QCOMPARE(m_workflow->overlayStatus(), u"请先完成首次设置"_s);
    QCOMPARE(m_workflow->translationStatus(), u"等待中"_s);
    QCOMPARE(m_workflow->lastErrorMessage(), QString());
    QCOMPARE(m_fakes->alerts.alerts.size(), 1);
    QCOMPARE(m_fakes->alerts.alerts[0].title, u"还不能开始翻译"_s);
    QCOMPARE(m_fakes->alerts.alerts[0].message, u"请先完成首次设置"_s);
    QCOMPARE(m_fakes->alerts.alerts[0].symbolName, u"text.viewfinder"_s);
    QCOMPARE(m_fakes->alerts.alerts[0].buttonText, u"知道了"_s);
    QCOMPARE(m_fakes->alerts.events, (QStringList{u"alert"_s, u"beep"_s}));
    // Lets any queued task run, so the counts below prove that no overlay was presented and no
    // recognizer prepared, not merely that none was presented yet.
    QTest::qWait(20);
    QCOMPARE(m_fakes->selection.presentCount, 0);
    QCOMPARE(m_fakes->recognizer.prepared, 0);
}

// One row meets the first-run alert, the other the no-text alert that follows a selection.
void TestRoad::triggerWhileAnAlertIsUpStartsNothing_data()
{
    QTest::addColumn<bool>("firstRunDone");
    QTest::newRow("first run incomplete") << false;
    QTest::newRow("nothing recognised") << true;
}

// The shortcut (or --start) pressed while an alert waits: no selection opens over it, and
// no second alert.
void TestRoad::triggerWhileAnAlertIsUpStartsNothing()
{
    QFETCH(bool, firstRunDone);
    // Written explicitly in both rows, so the false row does not depend on the value left by init.
    m_fakes->settings().setBoolean(SettingsKeys::hasCompletedFirstRun, firstRunDone);
    // With no observations the selection in the second row ends with no text and raises an alert.
    m_fakes->recognizer.observations.clear();
    // Presses the trigger while the fake alert is on screen, as a user would during the alert.
    m_fakes->alerts.whileShown = [this] { m_workflow->handleHotkeyTrigger(); };

    if (firstRunDone)
        select(QRectF(100, 100, 120, 40), u"没有识别到文字"_s);
    else
        m_workflow->handleHotkeyTrigger();
    QTest::qWait(20);
    // Exactly one alert: the trigger during the alert added none.
    QCOMPARE(m_fakes->alerts.alerts.size(), 1);
    // Only the second row had a selection before its alert; the press during the alert added none.
    QCOMPARE(m_fakes->selection.presentCount, firstRunDone ? 1 : 0);

    // Once it is answered, the shortcut works again.
    if (firstRunDone) {
        // The alert has been answered by now, so this trigger opens a second overlay.
        m_workflow->handleHotkeyTrigger();
        QTRY_COMPARE(m_fakes->selection.presentCount, 2);
    }
}

void TestRoad::screenRecordingMissingAtTrigger()
{
    // Refused before the trigger, so the check at the trigger itself fails and no overlay opens.
    m_fakes->permissions.screenCapture = false;
    m_workflow->handleHotkeyTrigger();

    QCOMPARE(m_workflow->overlayStatus(), u"缺少屏幕录制权限"_s);
    QCOMPARE(m_workflow->translationStatus(), u"等待授权"_s);
    QCOMPARE(m_workflow->lastErrorMessage(), missingAtTrigger);
    QCOMPARE(m_fakes->alerts.alerts.size(), 1);
    QCOMPARE(m_fakes->alerts.alerts[0].title, u"缺少屏幕录制权限"_s);
    QCOMPARE(m_fakes->alerts.alerts[0].message, missingAtTrigger);
    QCOMPARE(m_fakes->alerts.events, (QStringList{u"alert"_s, u"beep"_s}));
    // Gives queued tasks a chance, so the zero below shows that nothing was started.
    QTest::qWait(20);
    QCOMPARE(m_fakes->selection.presentCount, 0);
}

void TestRoad::triggerPresentsOverlayAndClearsPreviousResult()
{
    // One recognised line makes the first road succeed and leaves a source text that this test
    // checks is kept.
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Hello"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    select(QRectF(100, 100, 120, 40), u"已完成截图"_s);
    // Stores an error message, so the test can see the new trigger clear it.
    m_workflow->handleTranslationFailure(u"earlier failure"_s);

    // Spies set up only now count the signals sent by the new trigger alone.
    QSignalSpy translatedText(m_workflow.get(), &AppWorkflow::translatedTextChanged);
    QSignalSpy switchInFlight(m_workflow.get(), &AppWorkflow::providerSwitchInFlightChanged);
    m_workflow->handleHotkeyTrigger();
    // The trigger itself returns at once; the overlay comes from a task on the event loop.
    QCOMPARE(m_fakes->selection.presentCount, 1);
    // The second overlay arrives once the event loop runs the trigger's task.
    QTRY_COMPARE(m_fakes->selection.presentCount, 2);
    // Engines let go while idle load again while the user drags.
    QCOMPARE(m_fakes->recognizer.prepared, 2);
    QCOMPARE(m_workflow->overlayStatus(), u"请框选要翻译的区域"_s);
    QCOMPARE(m_workflow->translationStatus(), u"等待框选"_s);
    QCOMPARE(m_workflow->translatedText(), QString());
    QVERIFY(m_workflow->translatedSegments().isEmpty());
    QCOMPARE(m_workflow->lastErrorMessage(), QString());
    QVERIFY(m_workflow->cachedResults().isEmpty());
    QCOMPARE(m_workflow->providerSwitchInFlight(), std::nullopt);
    // Exactly one change signal for the cleared translation and one for the provider switch state.
    QCOMPARE(translatedText.size(), 1);
    QCOMPARE(switchInFlight.size(), 1);
    // The previous selection's text stays until a new one produces text.
    QCOMPARE(m_workflow->sourceText(), u"Hello"_s);
    QVERIFY(m_fakes->alerts.alerts.isEmpty());
}

// Cancelling the second overlay keeps the first road's source text and captures nothing more.
void TestRoad::cancelledSelection()
{
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Earlier"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    select(QRectF(100, 100, 120, 40), u"已完成截图"_s);

    m_workflow->handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 2);
    // What the overlay calls when the user backs out of the selection.
    m_fakes->selection.cancelHandler();
    QTRY_COMPARE(m_workflow->overlayStatus(), u"已取消框选"_s);
    QCOMPARE(m_workflow->translationStatus(), u"等待中"_s);
    QCOMPARE(m_workflow->sourceText(), u"Earlier"_s);
    QVERIFY(m_fakes->alerts.events.isEmpty());
    // Still only the first road's capture: a cancelled selection starts no helper.
    QCOMPARE(m_fakes->capture.runs.size(), 1);
}

// Checks the same timing with the helper started when the pause ends and with one started when the
// selection is made.
void TestRoad::captureWaitsForTheOverlayToClear_data()
{
    QTest::addColumn<bool>("startsAhead");
    QTest::newRow("helper started at the moment") << false;
    QTest::newRow("helper started ahead") << true;
}

// The selection overlay needs its 120 ms to leave the screen before the picture is taken;
// a helper started ahead grabs no sooner, with the arguments a helper run then would get.
void TestRoad::captureWaitsForTheOverlayToClear()
{
    QFETCH(bool, startsAhead);
    // Makes the fake capture record a start as soon as the selection is made, ahead of the pause.
    m_fakes->capture.startsAhead = startsAhead;
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Hello"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    m_workflow->handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 1);
    m_fakes->selection.selectionHandler(QRectF(100, 100, 120, 40));
    // The selection handler starts the pause through a task, so this waits until the clock has a
    // wait pending.
    QTRY_VERIFY(m_clock.isWaiting());
    // One millisecond short of the 120 ms pause.
    m_clock.advance(119ms);
    // Runs anything due, so the empty run list below shows that nothing is captured before the
    // full pause.
    QCoreApplication::processEvents();
    QVERIFY(m_fakes->capture.runs.isEmpty());
    QCOMPARE(m_workflow->overlayStatus(), u"正在识别"_s);
    QCOMPARE(m_workflow->translationStatus(), u"识别文字中"_s);
    // The result overlay gets its window ready meanwhile, and shows nothing yet.
    QCOMPARE(m_fakes->result.prepared, QList<QRectF>{QRectF(100, 100, 120, 40)});
    QVERIFY(m_fakes->result.presented.isEmpty());

    QCOMPARE(m_fakes->capture.startedAhead.size(), startsAhead ? 1 : 0);

    // Completes the 120 ms pause, which releases the capture.
    m_clock.advance(1ms);
    QTRY_COMPARE(m_workflow->overlayStatus(), u"已完成截图"_s);
    QCOMPARE(m_fakes->capture.runs.size(), 1);
    // The second argument is the rectangle with y measured from the other edge of the 900-point
    // primary screen: 900 − 100 − 40 = 760.
    QCOMPARE(m_fakes->capture.runs[0].value(1), u"-R100,760,120,40"_s);
    if (startsAhead)
        QCOMPARE(m_fakes->capture.startedAhead[0], m_fakes->capture.runs[0]);
    QCOMPARE(m_fakes->capture.calledOff, 0);
    // The capture file is deleted after the road ends; the removal comes later, so it is polled.
    QTRY_VERIFY(!QFile::exists(m_fakes->capture.runs[0].last()));
}

// A newer selection during the pause ends the older road before its capture: its helper
// goes without a picture, and only the newer one grabs.
void TestRoad::aHelperStartedAheadIsCalledOffWithItsRoad()
{
    // Both selections start their helpers at once, so the older one exists before it is called
    // off.
    m_fakes->capture.startsAhead = true;
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Hello"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    m_workflow->handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 1);
    m_fakes->selection.selectionHandler(QRectF(100, 100, 120, 40));
    QTRY_COMPARE(m_fakes->capture.startedAhead.size(), 1);
    // A second selection during the first one's pause replaces the older road.
    m_fakes->selection.selectionHandler(QRectF(300, 200, 80, 30));
    QTRY_COMPARE(m_fakes->capture.startedAhead.size(), 2);
    // A single 120 ms advance releases only the newer road; the older one has already ended.
    QVERIFY(m_clock.advanceWhenDue(120ms));
    QTRY_COMPARE(m_workflow->overlayStatus(), u"已完成截图"_s);
    // The older helper was called off exactly once, without grabbing.
    QCOMPARE(m_fakes->capture.calledOff, 1);
    // Only the newer helper grabbed: the single run matches the second early start.
    QCOMPARE(m_fakes->capture.runs, QList<QStringList>{m_fakes->capture.startedAhead[1]});
}

void TestRoad::recognisedTextOnDevice_data()
{
    // Result text is light on the darker grounds; black and dark grey both give light text, white
    // gives dark.
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<bool>("prefersLight");
    QTest::newRow("white ground: dark text") << QColor(Qt::white) << false;
    QTest::newRow("black ground: light text") << QColor(Qt::black) << true;
    QTest::newRow("dark grey ground: light text") << QColor(60, 60, 60) << true;
}

void TestRoad::recognisedTextOnDevice()
{
    QFETCH(QColor, ground);
    QFETCH(bool, prefersLight);
    // The fake capture writes this picture, so the result's text shade is judged from its average
    // brightness.
    m_fakes->capture.image.fill(ground);
    // In recognizer order: the lower line first, two lines level with each other
    // (tops 0.01 apart), and one candidate that is only spaces.
    m_fakes->recognizer.observations = {
        FakeTextRecognizer::line(u"  third line  "_s, QRectF(0.05, 0.10, 0.6, 0.2)),
        FakeTextRecognizer::line(u"right"_s, QRectF(0.60, 0.70, 0.3, 0.2)),
        FakeTextRecognizer::line(u"   "_s, QRectF(0.05, 0.40, 0.3, 0.2)),
        TextObservation{std::nullopt, QRectF(0.05, 0.45, 0.3, 0.2)},
        FakeTextRecognizer::line(u"left"_s, QRectF(0.05, 0.69, 0.3, 0.2)),
    };
    // Set up before the selection, so it counts the one change the darker or lighter ground
    // causes.
    QSignalSpy lightSpy(m_workflow.get(), &AppWorkflow::prefersLightResultTextChanged);
    // A fractional rectangle: lastSelectionRect below must keep it as given, unrounded.
    const QRectF rect(100.4, 200, 119.6, 40);
    select(rect, u"已完成截图"_s);

    QCOMPARE(m_workflow->translationStatus(), u"准备翻译"_s);
    // After flipping, "right" and "left" have tops 0.10 and 0.11, within a line's height, so they
    // form one line ordered left to right; "third line" at 0.7 comes after, trimmed of its spaces.
    QCOMPARE(m_workflow->sourceText(), u"left\nright\nthird line"_s);
    const QList<OverlayTextSegment> lines = m_workflow->sourceSegments();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].text, u"left"_s);
    QCOMPARE(lines[1].text, u"right"_s);
    QCOMPARE(lines[2].text, u"third line"_s);
    // Flipped to a top-left origin.
    QCOMPARE(lines[0].rect.y(), 1.0 - (0.69 + 0.2));
    // Trimming changes only the text: 1 − (0.10 + 0.2) gives 0.7 as the top, and x, width and
    // height are unchanged.
    QCOMPARE(lines[2].rect, QRectF(0.05, 0.7, 0.6, 0.2));
    QCOMPARE(m_workflow->lastSelectionRect(), std::optional<QRectF>(rect));
    QCOMPARE(m_workflow->prefersLightResultText(), prefersLight);
    // Exactly one change signal, in every row.
    QCOMPARE(lightSpy.size(), 1);
    QCOMPARE(
        m_workflow->translationRequest(),
        std::optional<TranslationRequest>(m_workflow->makeTranslationRequest(u"left\nright\nthird line"_s)));
    // No provider is set after init, so the result is attributed to the on-device engine.
    QCOMPARE(m_workflow->activeResultProvider(), TranslationProvider::apple);
    QCOMPARE(m_fakes->result.presented.size(), 1);
    QCOMPARE(m_fakes->result.presented[0].first, rect);
    QCOMPARE(m_fakes->result.presented[0].second, u"left\nright\nthird line"_s);
    QVERIFY(m_fakes->alerts.events.isEmpty());
    // The recognizer read the capture's file, which is gone once the road has ended.
    QCOMPARE(m_fakes->recognizer.fileExistedWhenRead, QList<bool>{true});
    QVERIFY2(capturesLeft().isEmpty(), qPrintable(capturesLeft().join(u", "_s)));
}

void TestRoad::captureArguments_data()
{
    // Each row's rectangle argument is computed from the selection as the primary screen's
    // 900-point height minus y minus the height, with fractional edges rounded outward.
    QTest::addColumn<QList<ScreenInfo>>("screens");
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QString>("rectArgument");

    const ScreenInfo primary{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), u"primary"_s};
    // Left of the primary screen, its top 100 points lower than the primary's top.
    const ScreenInfo left{QRectF(-1280, -124, 1280, 924), QRectF(-1280, -124, 1280, 924), u"left"_s};
    // Above the primary screen.
    const ScreenInfo above{QRectF(0, 900, 1920, 1080), QRectF(0, 900, 1920, 1080), u"above"_s};

    QTest::newRow("integral") << QList<ScreenInfo>{primary} << QRectF(40, 716, 300, 64)
                              << u"-R40,120,300,64"_s;
    // x 10.4 floors to 10 and the right edge 110.6 rounds up to 111, so the width becomes 101; y
    // is 900 − 700 − 50 = 150.
    QTest::newRow("fractional") << QList<ScreenInfo>{primary} << QRectF(10.4, 700, 100.2, 50)
                                << u"-R10,150,101,50"_s;
    // The flipped edges are 150.3 and 200.5; rounding outward gives 150 and 201, so the height
    // becomes 51.
    QTest::newRow("fractional y") << QList<ScreenInfo>{primary} << QRectF(10, 699.5, 100, 50.2)
                                  << u"-R10,150,100,51"_s;
    // The left screen does not change the reference height: 900 − 500 − 100 = 300.
    QTest::newRow("screen to the left")
        << QList<ScreenInfo>{primary, left} << QRectF(-1200, 500, 200, 100) << u"-R-1200,300,200,100"_s;
    // A screen above gives a negative y: 900 − 1800 − 100 = −1000.
    QTest::newRow("screen above") << QList<ScreenInfo>{primary, above} << QRectF(100, 1800, 300, 100)
                                  << u"-R100,-1000,300,100"_s;
    QTest::newRow("across two screens")
        << QList<ScreenInfo>{primary, left} << QRectF(-100, 400, 300, 100) << u"-R-100,400,300,100"_s;
    // The centre lies outside every screen, yet the capture still goes ahead: 900 − 10 − 40 = 850.
    QTest::newRow("centre off every screen")
        << QList<ScreenInfo>{primary} << QRectF(1400, 10, 200, 40) << u"-R1400,850,200,40"_s;
}

void TestRoad::captureArguments()
{
    QFETCH(QList<ScreenInfo>, screens);
    QFETCH(QRectF, selection);
    QFETCH(QString, rectArgument);
    // Replaces the fake screen list before the selection, so the conversion uses these screens.
    m_fakes->screens.list = screens;
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Text"_s, QRectF(0.1, 0.4, 0.5, 0.2))};

    select(selection, u"已完成截图"_s);

    QCOMPARE(m_fakes->capture.runs.size(), 1);
    const QStringList args = m_fakes->capture.runs[0];
    // Three arguments: the flag, the rectangle and the output file.
    QCOMPARE(args.size(), 3);
    QCOMPARE(args[0], u"-x"_s);
    QCOMPARE(args[1], rectArgument);
    const QFileInfo file(args[2]);
    // In a folder of the user's own inside the runtime folder, which nobody else enters.
    QCOMPARE(file.absolutePath(),
             QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(u"quorvane-captures"_s));
    // Only the owner can read, write or enter the folder.
    QCOMPARE(modeOf(file.absolutePath()), 0700);
    QCOMPARE(file.suffix(), u"png"_s);
    // The file name is a UUID, so captures never collide by name.
    QVERIFY(!QUuid::fromString(file.completeBaseName()).isNull());
    QCOMPARE(m_fakes->capture.programs[0], CaptureCommand::helperPath());
    // The selection overlay's picture of the screen is checked against what was captured.
    const QStringList edges = rectArgument.mid(2).split(u',');
    QCOMPARE(m_fakes->display.comparedCaptures,
             QList<QRect>{QRect(edges[0].toInt(), edges[1].toInt(), edges[2].toInt(), edges[3].toInt())});
}

// Each row makes one part of the capture or recognition fail and gives the statuses, message and
// alert title expected for it.
void TestRoad::failures_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QString>("recognizerError");
    QTest::addColumn<QString>("lineText");
    QTest::addColumn<bool>("permitted");
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QString>("overlayStatus");
    QTest::addColumn<QString>("translationStatus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");

    // Most rows let the capture write a good picture and make a later step fail.
    const auto write = int(FakeCaptureCommand::Behaviour::writeImage);
    const QRectF onScreen(100, 100, 120, 40);
    // The message is the start error reported for the missing program.
    QTest::newRow("command cannot start")
        << int(FakeCaptureCommand::Behaviour::cannotStart) << QString() << u"x"_s << true << onScreen
        << u"识别失败"_s << u"OCR 失败"_s << u"execve: No such file or directory"_s << u"识别或翻译失败"_s;
    QTest::newRow("command exits non-zero")
        << int(FakeCaptureCommand::Behaviour::exitNonZero) << QString() << u"x"_s << true << onScreen
        << u"识别失败"_s << u"OCR 失败"_s << u"系统截图命令执行失败。"_s << u"识别或翻译失败"_s;
    QTest::newRow("file is not a picture")
        << int(FakeCaptureCommand::Behaviour::writeGarbage) << QString() << u"x"_s << true << onScreen
        << u"截图失败"_s << u"识别文字中"_s << u"没有拿到有效的截图图像。"_s << u"截图失败"_s;
    QTest::newRow("no file written") << int(FakeCaptureCommand::Behaviour::writeNothing) << QString()
                                     << u"x"_s << true << onScreen << u"截图失败"_s << u"识别文字中"_s
                                     << u"没有拿到有效的截图图像。"_s << u"截图失败"_s;
    // A rectangle that lies on no screen gives the same outcome as a capture that wrote no
    // picture.
    QTest::newRow("selection on no screen")
        << write << QString() << u"x"_s << true << QRectF(5000, 5000, 100, 100) << u"截图失败"_s
        << u"识别文字中"_s << u"没有拿到有效的截图图像。"_s << u"截图失败"_s;
    QTest::newRow("recognizer fails")
        << write << u"文字识别失败。"_s << u"x"_s << true << onScreen << u"识别失败"_s << u"OCR 失败"_s
        << u"文字识别失败。"_s << u"识别或翻译失败"_s;
    // A null line text adds no observation at all; an empty error leaves the recognizer without
    // one.
    QTest::newRow("no text") << write << QString() << QString() << true << onScreen << u"没有识别到文字"_s
                             << u"OCR 结果为空"_s << noTextMessage << u"没有识别到文字"_s;
    QTest::newRow("only white space")
        << write << QString() << u" \t "_s << true << onScreen << u"没有识别到文字"_s << u"OCR 结果为空"_s
        << noTextMessage << u"没有识别到文字"_s;
    // Permission is withdrawn after the trigger, so a capture that read no text reports the
    // missing permission instead of no text.
    QTest::newRow("no text, screen recording gone")
        << write << QString() << QString() << false << onScreen << u"缺少屏幕录制权限"_s << u"等待授权"_s
        << missingAfterCapture << u"缺少屏幕录制权限"_s;
}

void TestRoad::failures()
{
    QFETCH(int, behaviour);
    QFETCH(QString, recognizerError);
    QFETCH(QString, lineText);
    QFETCH(bool, permitted);
    QFETCH(QRectF, selection);
    QFETCH(QString, overlayStatus);
    QFETCH(QString, translationStatus);
    QFETCH(QString, message);
    QFETCH(QString, title);

    // A first selection that produced text; a failure must leave it in place.
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Before"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    select(QRectF(100, 100, 120, 40), u"已完成截图"_s);
    const std::optional<TranslationRequest> requestBefore = m_workflow->translationRequest();
    const QList<OverlayTextSegment> segmentsBefore = m_workflow->sourceSegments();
    // Clears the fake alerts, so the counts below see only the failing road.
    m_fakes->alerts = {};

    m_fakes->capture.behaviour = FakeCaptureCommand::Behaviour(behaviour);
    // A black picture, so a road that fails after the capture can still be seen choosing light
    // text.
    m_fakes->capture.image.fill(Qt::black);
    // An empty cell leaves the recognizer without an error.
    if (!recognizerError.isEmpty())
        m_fakes->recognizer.error = recognizerError;
    m_fakes->recognizer.observations.clear();
    // Null stands for no observation; an empty or white-space text still gives one line.
    if (!lineText.isNull())
        m_fakes->recognizer.observations = {FakeTextRecognizer::line(lineText, QRectF(0.1, 0.4, 0.5, 0.2))};
    // Granted at the trigger, so the permission check there passes in every row.
    m_fakes->permissions.screenCapture = true;
    m_workflow->handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 2);
    // The permission can go away between the trigger and the capture.
    m_fakes->permissions.screenCapture = permitted;
    m_fakes->selection.selectionHandler(selection);
    QVERIFY(m_clock.advanceWhenDue(120ms));
    QTRY_COMPARE(m_workflow->overlayStatus(), overlayStatus);

    QCOMPARE(m_workflow->translationStatus(), translationStatus);
    QCOMPARE(m_workflow->lastErrorMessage(), message);
    QCOMPARE(m_fakes->alerts.alerts.size(), 1);
    QCOMPARE(m_fakes->alerts.alerts[0].title, title);
    QCOMPARE(m_fakes->alerts.alerts[0].message, message);
    QCOMPARE(m_fakes->alerts.alerts[0].symbolName, u"text.viewfinder"_s);
    QCOMPARE(m_fakes->alerts.alerts[0].buttonText, u"知道了"_s);
    QCOMPARE(m_fakes->alerts.events, (QStringList{u"alert"_s, u"beep"_s}));
    // Every failure keeps the first road's source text, segments and request.
    QCOMPARE(m_workflow->sourceText(), u"Before"_s);
    QCOMPARE(m_workflow->sourceSegments(), segmentsBefore);
    QCOMPARE(m_workflow->translationRequest(), requestBefore);
    // Only the first road presented a result; the failing road presented none.
    QCOMPARE(m_fakes->result.presented.size(), 1);
    // Light text is chosen from the picture even when it held no text.
    if (overlayStatus == u"没有识别到文字" || overlayStatus == u"缺少屏幕录制权限")
        QVERIFY(m_workflow->prefersLightResultText());
    // No capture file survives, whether or not the helper wrote one.
    QVERIFY2(capturesLeft().isEmpty(), qPrintable(capturesLeft().join(u", "_s)));
}

// A helper that never ends (a stalled X server, a stuck process) is given the time limit
// once released; the main thread serves events meanwhile. Past the limit it is killed and
// the selection ends as one with nothing captured. A new trigger meanwhile is served at
// once, and the helper it leaves behind then ends that road without a word.
void TestRoad::aHelperThatHangsIsKilledAndNothingIsCaptured()
{
    // The hanging helper program is created in this temporary folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const HangingHelper helper(dir.path());
    QVERIFY(helper.isReady());
    // A second workflow that runs the hanging helper through the real process command, while
    // sharing this test's fakes and clock.
    WorkflowOverHelper overHelper(helper, m_workflow->services());
    AppWorkflow &workflow = overHelper.workflow;

    workflow.handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 1);
    m_fakes->selection.selectionHandler(QRectF(100, 100, 120, 40));
    QVERIFY(m_clock.advanceWhenDue(120ms));
    // The helper is started only once the pause ends, and it then hangs.
    QTRY_COMPARE(helper.processIds().size(), 1);
    // The time limit starts counting once the helper is released.
    QTRY_VERIFY(m_clock.isWaiting());
    m_clock.advance(AppWorkflow::captureTimeLimit - 1ms);
    // Events keep running short of the limit: the status stays at reading and the helper is still
    // alive.
    QTest::qWait(50);
    QCOMPARE(workflow.overlayStatus(), u"正在识别"_s);
    QVERIFY(HangingHelper::exists(helper.processIds()[0]));
    QVERIFY(m_fakes->alerts.events.isEmpty());

    // This millisecond reaches the limit: the helper is killed and the road ends as one with
    // nothing captured.
    m_clock.advance(1ms);
    QTRY_COMPARE(workflow.overlayStatus(), u"截图失败"_s);
    QCOMPARE(workflow.lastErrorMessage(), u"没有拿到有效的截图图像。"_s);
    QCOMPARE(m_fakes->alerts.alerts.size(), 1);
    QCOMPARE(m_fakes->alerts.alerts[0].title, u"截图失败"_s);
    QCOMPARE(m_fakes->alerts.events, (QStringList{u"alert"_s, u"beep"_s}));
    // Killing is asynchronous, so the process check is polled.
    QTRY_VERIFY(!HangingHelper::exists(helper.processIds()[0]));
    QVERIFY(m_fakes->result.presented.isEmpty());
    QVERIFY(capturesLeft().isEmpty());

    // The trigger answers while a helper hangs; the road it ends reports nothing.
    m_fakes->alerts = {};
    workflow.handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 2);
    m_fakes->selection.selectionHandler(QRectF(100, 100, 120, 40));
    QVERIFY(m_clock.advanceWhenDue(120ms));
    QTRY_COMPARE(helper.processIds().size(), 2);
    // A trigger while the second helper hangs opens a new overlay at once and ends the older road.
    workflow.handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 3);
    QCOMPARE(workflow.overlayStatus(), u"请框选要翻译的区域"_s);
    // Reaching the limit kills the left-over helper of the ended road.
    QVERIFY(m_clock.advanceWhenDue(AppWorkflow::captureTimeLimit));
    QTRY_VERIFY(!HangingHelper::exists(helper.processIds()[1]));
    QTest::qWait(50);
    // The ended road neither changes the status nor raises an alert.
    QCOMPARE(workflow.overlayStatus(), u"请框选要翻译的区域"_s);
    QVERIFY(m_fakes->alerts.events.isEmpty());
}

// The three ways a reading under way can be ended.
void TestRoad::aReadingUnderWayEndsAndShowsNothing_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("a new trigger") << u"trigger"_s;
    QTest::newRow("Escape") << u"Escape"_s;
    QTest::newRow("quit") << u"quit"_s;
}

// While a selection is read the main loop serves events; a new trigger, Escape on the
// overlays or the quit stops the reading, its picture goes, and nothing of it is shown.
void TestRoad::aReadingUnderWayEndsAndShowsNothing()
{
    QFETCH(QString, ending);
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Hello"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    // The fake recognizer keeps each reading open until it is stopped.
    m_fakes->recognizer.holdsReadings = true;
    m_workflow->handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 1);
    m_fakes->selection.selectionHandler(QRectF(100, 100, 120, 40));
    QVERIFY(m_clock.advanceWhenDue(120ms));
    QTRY_COMPARE(m_fakes->recognizer.readingsUnderWay, 1);
    // The capture file's path is the last argument of the first run.
    const QString picture = m_fakes->capture.runs.constFirst().constLast();
    QVERIFY(QFile::exists(picture));
    bool timerFired = false;
    // A timer that fires during the held reading proves the main loop serves events while it
    // waits.
    QTimer::singleShot(10ms, m_workflow.get(), [&timerFired] { timerFired = true; });
    QTRY_VERIFY(timerFired);
    QCOMPARE(m_fakes->recognizer.readingsUnderWay, 1);
    QCOMPARE(m_workflow->overlayStatus(), u"正在识别"_s);

    if (ending == u"trigger") {
        m_workflow->handleHotkeyTrigger();
        QTRY_COMPARE(m_fakes->selection.presentCount, 2);
    } else if (ending == u"Escape") {
        // What the overlays' Escape does.
        m_workflow->dismissTransientOverlays();
    } else {
        // The quit waits for the selection to settle, which it does once told to stop.
        bool settled = false;
        // A lambda coroutine capturing by reference; waiting is kept alive until the end of this
        // scope, so the references stay valid.
        const auto finish = [&]() -> QCoro::Task<> {
            co_await m_workflow->finishSelections(10s);
            settled = true;
        };
        // Keeping the task alive lets it run on while the test goes on.
        const QCoro::Task<> waiting = finish();
        QTest::qWait(20);
        // The held reading keeps the quit from settling.
        QVERIFY(!settled);
        m_workflow->abandonSelections();
        // Abandoning ends all captures at once and removes the picture before returning, as the
        // next check shows.
        QCOMPARE(m_fakes->capture.endedAll, 1);
        QVERIFY(!QFile::exists(picture));
        QTRY_VERIFY(settled);
    }
    QTRY_COMPARE(m_fakes->recognizer.readingsUnderWay, 0);
    // Stopped once in every way of ending.
    QCOMPARE(m_fakes->recognizer.stopped, 1);
    QTRY_VERIFY(!QFile::exists(picture));
    QTest::qWait(20);
    QVERIFY(m_fakes->alerts.events.isEmpty());
    QVERIFY(m_fakes->result.presented.isEmpty());
    QCOMPARE(m_workflow->sourceText(), QString());
    // Only a new trigger sets a new status; Escape and the quit leave the reading status in place.
    QCOMPARE(m_workflow->overlayStatus(), ending == u"trigger" ? u"请框选要翻译的区域"_s : u"正在识别"_s);
}

// The quit ends a capture helper still running at once, and no part of its picture stays.
void TestRoad::quitEndsTheCaptureUnderWay()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The second argument sets up a helper that writes its picture file before hanging, as the
    // wait for one new picture below shows.
    const HangingHelper helper(dir.path(), true);
    QVERIFY(helper.isReady());
    WorkflowOverHelper overHelper(helper, m_workflow->services());
    AppWorkflow &workflow = overHelper.workflow;

    const QDir folder(CaptureFolder::path());
    // Pictures already in the shared folder belong to others, so only names added after this list
    // are counted.
    const QStringList before = folder.entryList({u"*.png"_s}, QDir::Files);
    const auto newPictures = [&] {
        QStringList added = folder.entryList({u"*.png"_s}, QDir::Files);
        added.removeIf([&](const QString &name) { return before.contains(name); });
        return added;
    };
    workflow.handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 1);
    m_fakes->selection.selectionHandler(QRectF(100, 100, 120, 40));
    QVERIFY(m_clock.advanceWhenDue(120ms));
    QTRY_COMPARE(helper.processIds().size(), 1);
    // The hanging helper's own picture has appeared.
    QTRY_COMPARE(newPictures().size(), 1);

    // Ends the capture at once: the helper is gone and its picture removed when the call returns.
    workflow.abandonSelections();
    QVERIFY(!HangingHelper::exists(helper.processIds()[0]));
    QCOMPARE(newPictures(), QStringList());
    // Passing the time limit afterwards brings no new picture or late report.
    m_clock.advance(AppWorkflow::captureTimeLimit);
    QTest::qWait(50);
    QCOMPARE(newPictures(), QStringList());
    QVERIFY(m_fakes->alerts.events.isEmpty());
    QVERIFY(m_fakes->result.presented.isEmpty());
    // The abandoned road never reached the recognizer.
    QVERIFY(m_fakes->recognizer.paths.isEmpty());
}

void TestRoad::unknownProviderUsesOnDevice()
{
    // A provider spelled with capitals is not recognised, so the on-device engine is used.
    m_fakes->settings().setString(SettingsKeys::translationProvider, u"DeepSeek"_s);
    QCOMPARE(m_workflow->currentTranslationProvider(), TranslationProvider::apple);
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Text"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    select(QRectF(100, 100, 120, 40), u"已完成截图"_s);
    QCOMPARE(m_workflow->activeResultProvider(), TranslationProvider::apple);
    QCOMPARE(m_fakes->result.presented.size(), 1);
}

void TestRoad::onlineEngine()
{
    // The lower-case spelling selects the online provider.
    m_fakes->settings().setString(SettingsKeys::translationProvider, u"deepseek"_s);
    QCOMPARE(m_workflow->currentTranslationProvider(), TranslationProvider::deepseek);
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"你好"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    // Counts the one request the selection produces.
    QSignalSpy requestSpy(m_workflow.get(), &AppWorkflow::translationRequestChanged);

    m_workflow->handleHotkeyTrigger();
    QTRY_COMPARE(m_fakes->selection.presentCount, 1);
    m_fakes->selection.selectionHandler(QRectF(100, 100, 120, 40));
    QVERIFY(m_clock.advanceWhenDue(120ms));
    QTRY_COMPARE(m_fakes->result.presented.size(), 1);

    QCOMPARE(m_fakes->result.presented[0].second, u"你好"_s);
    QCOMPARE(requestSpy.size(), 1);
    QCOMPARE(m_workflow->translationRequest(),
             std::optional<TranslationRequest>(m_workflow->makeTranslationRequest(u"你好"_s)));
    QCOMPARE(m_workflow->activeResultProvider(), TranslationProvider::deepseek);
    // Cleanup after the online road can come later, so the check is polled.
    QTRY_VERIFY2(capturesLeft().isEmpty(), qPrintable(capturesLeft().join(u", "_s)));
}

void TestRoad::copyModeSourceCopiesBeforeTranslation()
{
    m_fakes->settings().setString(SettingsKeys::copyMode, u"source"_s);
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Copy me"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    // Translation is refused, so the copy seen below comes before the translation step.
    m_engine.answer = LocalTranslation::LanguageStatus::unsupported;
    select(QRectF(100, 100, 120, 40), u"当前方向不可用"_s);
    QCOMPARE(m_fakes->pasteboard.copies, QStringList{u"Copy me"_s});

    // The capitalised value is not recognised as copy mode source, so this second road copies
    // nothing more.
    m_fakes->settings().setString(SettingsKeys::copyMode, u"Source"_s);
    select(QRectF(100, 100, 120, 40), u"当前方向不可用"_s);
    QCOMPARE(m_fakes->pasteboard.copies, QStringList{u"Copy me"_s});
}

void TestRoad::unsupportedDirectionOpensNoOverlay()
{
    // Every direction refuses, so the road stops after recognition.
    m_engine.answer = LocalTranslation::LanguageStatus::unsupported;
    m_fakes->recognizer.observations = {FakeTextRecognizer::line(u"Hello"_s, QRectF(0.1, 0.4, 0.5, 0.2))};
    select(QRectF(100, 100, 120, 40), u"当前方向不可用"_s);

    QCOMPARE(m_workflow->translationStatus(), u"翻译不可用"_s);
    const QString message =
        u"这台电脑上的本机翻译服务现在无法使用。请确认它已经启动并准备好模型（设置 → 翻译资源），或改用 DeepSeek 翻译。"_s;
    QCOMPARE(m_workflow->lastErrorMessage(), message);
    QCOMPARE(m_fakes->alerts.alerts.size(), 1);
    QCOMPARE(m_fakes->alerts.alerts[0].title, u"当前语言方向不可用"_s);
    QCOMPARE(m_fakes->alerts.alerts[0].message, message);
    QCOMPARE(m_fakes->alerts.events, (QStringList{u"alert"_s, u"beep"_s}));
    QVERIFY(m_fakes->result.presented.isEmpty());
    // No request is made for a refused direction, yet the source text is kept.
    QCOMPARE(m_workflow->translationRequest(), std::nullopt);
    QCOMPARE(m_workflow->sourceText(), u"Hello"_s);
    QVERIFY(capturesLeft().isEmpty());
}

void TestRoad::wholeFourKScreen()
{
    // A single screen, so the flipped y is 2160 − 0 − 2160 = 0.
    m_fakes->screens.list = {{QRectF(0, 0, 3840, 2160), QRectF(0, 0, 3840, 2130), u"4k"_s}};
    m_fakes->capture.image = QImage(3840, 2160, QImage::Format_RGB32);
    m_fakes->capture.image.fill(Qt::black);
    // A black picture gives no text and light result text.
    select(QRectF(0, 0, 3840, 2160), u"没有识别到文字"_s);
    QCOMPARE(m_fakes->capture.runs[0][1], u"-R0,0,3840,2160"_s);
    QVERIFY(m_workflow->prefersLightResultText());
    QVERIFY(capturesLeft().isEmpty());
}

// Checks the average brightness against well-known weights: red 0.299, green 0.587.
void TestRoad::averageLuminance_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<double>("expected");

    auto filled = [](QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    // The left half, 100 of 200 columns, is turned black, so the average is 0.5.
    QImage halves = filled(QSize(200, 100), Qt::white);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 0));
    // Alternating white columns over a whole 4K picture also average 0.5.
    QImage fineStripes = filled(QSize(3840, 2160), Qt::black);
    for (int y = 0; y < fineStripes.height(); ++y)
        for (int x = 0; x < fineStripes.width(); x += 2)
            fineStripes.setPixel(x, y, qRgb(255, 255, 255));

    QTest::newRow("white") << filled(QSize(40, 30), Qt::white) << 1.0;
    QTest::newRow("black") << filled(QSize(40, 30), Qt::black) << 0.0;
    QTest::newRow("pure red") << filled(QSize(40, 30), Qt::red) << 0.299;
    QTest::newRow("pure green") << filled(QSize(40, 30), Qt::green) << 0.587;
    QTest::newRow("half black, half white") << halves << 0.5;
    QTest::newRow("4K of one-pixel stripes") << fineStripes << 0.5;
    // A single grey pixel gives 128/255, about 0.502.
    QTest::newRow("one pixel") << filled(QSize(1, 1), QColor(128, 128, 128)) << 128 / 255.0;
    // An empty picture counts as white.
    QTest::newRow("no image") << QImage() << 1.0;
}

void TestRoad::averageLuminance()
{
    QFETCH(QImage, image);
    QFETCH(double, expected);
    // One 8-bit pixel carries the average, so a step of 1/255 is the resolution.
    QVERIFY2(qAbs(AppWorkflow::averageLuminance(image) - expected) <= 1.5 / 255,
             qPrintable(QString::number(AppWorkflow::averageLuminance(image))));
}

void TestRoad::joinedText()
{
    // Joins the segments' texts with newlines; no segments give an empty string.
    QCOMPARE(AppWorkflow::joinedText({}), QString());
    QCOMPARE(AppWorkflow::joinedText({OverlayTextSegment(u"one"_s, {})}), u"one"_s);
    QCOMPARE(AppWorkflow::joinedText({OverlayTextSegment(u"one"_s, {}), OverlayTextSegment(u"two"_s, {})}),
             u"one\ntwo"_s);
}

QTEST_MAIN(TestRoad)
#include "tst_road.moc"
