// The capture helper against a real X server: known pixels, clipping at the root
// window's edges, its argument contract and bounds, how it writes its file, and the
// workflow's integral rectangle.
#include "support/Fakes.h"
#include "support/FileModes.h"
#include "support/HangingHelper.h"
#include "support/ManualClock.h"
#include "support/PendingTask.h"
#include "support/TestServices.h"

#include "platform/CaptureCommand.h"
#include "platform/CaptureFolder.h"
#include "workflow/AppWorkflow.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// A borderless window of one colour, left half and right half, at an exact place.
class Swatch : public QWidget
{
public:
    Swatch(const QRect &geometry, QColor left, QColor right)
        : m_left(left)
        , m_right(right)
    {
        // Bypassing the window manager keeps the window undecorated and exactly at the geometry
        // asked for, so tests can name its pixels.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), m_left);
        // The right half takes width - width / 2, so an odd width leaves no column unpainted.
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), m_right);
    }

private:
    QColor m_left, m_right;
};

struct Run {
    // -1 means the helper did not finish in time or did not exit normally.
    int exitCode = -1;
    QString standardError;
    QImage image;
};

// Runs the helper to a new file: whatever an earlier run left at the path goes first, since
// the helper never writes over a file.
Run runHelper(const QStringList &arguments,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
              const std::function<void()> &inChild = {})
{
    if (!arguments.isEmpty() && arguments.last().endsWith(u".png"))
        QFile::remove(arguments.last());
    QProcess process;
    process.setProcessEnvironment(environment);
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(CaptureCommand::helperPath(), arguments);
    Run run;
    // On a time-out the run keeps its defaults: exit code -1 and a null image.
    if (!process.waitForFinished(20000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    if (!arguments.isEmpty())
        run.image = QImage(arguments.last());
    return run;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CaptureCommandResult finish(QCoro::Task<CaptureCommandResult> task)
{
    PendingTask<CaptureCommandResult> pending(std::move(task));
    // A task not done within 20 s yields a default result.
    return pending.wait(20000) ? pending.result() : CaptureCommandResult{};
}

// Time enough for any helper that works.
constexpr std::chrono::milliseconds ample{20000};

} // namespace

class TestCaptureHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void capturesKnownPixels();
    void clipsAtTheRootWindow_data();
    void clipsAtTheRootWindow();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void refusesScalesOutOfRange_data();
    void refusesScalesOutOfRange();
    void scalesAboutThePrimaryScreen_data();
    void scalesAboutThePrimaryScreen();
    void failsWithoutAnXServer();
    void failsOnAnUnwritablePath();
    void neverWritesThroughALinkOrOverAFile_data();
    void neverWritesThroughALinkOrOverAFile();
    void failsWhenTheFileCannotBeWrittenWhole_data();
    void failsWhenTheFileCannotBeWrittenWhole();
    void workflowCapturesTheIntegralRectangle();
    void processCommandReportsHowTheChildEnded();
    void processCommandGivesUpOnAHelperThatHangs_data();
    void processCommandGivesUpOnAHelperThatHangs();
    void startedAheadGrabsOnlyWhenReleased();

private:
    // One folder for the whole test case; each test writes to file names of its own inside it.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestCaptureHelper::initTestCase()
{
    // Every test runs the helper binary, so a missing one fails here, before any test.
    QVERIFY(QFileInfo(CaptureCommand::helperPath()).isExecutable());
    QVERIFY(m_dir.isValid());
}

void TestCaptureHelper::capturesKnownPixels()
{
    Swatch swatch(QRect(200, 150, 100, 60), QColor(255, 0, 0), QColor(0, 0, 255));
    swatch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&swatch));

    const QString file = path(u"known.png"_s);
    Run run;
    // Retried until the swatch's right half reaches the server, since showing a window is not the
    // same as the server drawing it.
    QTRY_VERIFY((run = runHelper({u"-x"_s, u"-R200,150,100,60"_s, file})).image.pixel(75, 30)
                == qRgb(0, 0, 255));
    QCOMPARE(run.exitCode, 0);
    // Only the user reads a capture.
    QCOMPARE(modeOf(file), 0600);
    QCOMPARE(run.image.size(), QSize(100, 60));
    // The halves split at x = 50: columns 0..49 are red and 50..99 are blue.
    QCOMPARE(run.image.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(run.image.pixel(49, 59), qRgb(255, 0, 0));
    QCOMPARE(run.image.pixel(50, 0), qRgb(0, 0, 255));
    QCOMPARE(run.image.pixel(99, 59), qRgb(0, 0, 255));

    // One pixel further out on every side shows what lies around the window.
    run = runHelper({u"-x"_s, u"-R199,149,102,62"_s, file});
    QCOMPARE(run.image.size(), QSize(102, 62));
    QCOMPARE(run.image.pixel(1, 1), qRgb(255, 0, 0));
    // The grab starts one pixel up and left, so image pixel (1, 1) is the swatch's top-left
    // corner.
    QVERIFY(run.image.pixel(0, 0) != qRgb(255, 0, 0));
    QVERIFY(run.image.pixel(101, 61) != qRgb(0, 0, 255));
}

void TestCaptureHelper::clipsAtTheRootWindow_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QString>("rect");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("black"); // part of the image that lies outside the root
    QTest::addColumn<QRect>("inside"); // part that shows the window

    // A rectangle from (-20, -10) leaves 20 columns and 10 rows off the root window; they come out
    // black, and the window shows from image pixel (20, 10).
    QTest::newRow("left of and above the screen")
        << QRect(0, 0, 100, 100) << u"-R-20,-10,60,40"_s << QSize(60, 40) << QRect(0, 0, 20, 10)
        << QRect(20, 10, 40, 30);
    // On the 1440 × 900 screen, x 1420..1459 and y 880..919 run 20 px past the edges; the window
    // covers the top-left 20 × 20 of the image.
    QTest::newRow("right of and below the screen")
        << QRect(1400, 860, 40, 40) << u"-R1420,880,40,40"_s << QSize(40, 40) << QRect(20, 20, 20, 20)
        << QRect(0, 0, 20, 20);
    // Nothing lies on the root window: the picture keeps its asked size and is black throughout.
    QTest::newRow("wholly outside") << QRect(0, 0, 10, 10) << u"-R-500,-500,30,20"_s << QSize(30, 20)
                                    << QRect(0, 0, 30, 20) << QRect();
}

void TestCaptureHelper::clipsAtTheRootWindow()
{
    QFETCH(QRect, window);
    QFETCH(QString, rect);
    QFETCH(QSize, size);
    QFETCH(QRect, black);
    QFETCH(QRect, inside);

    const QColor green(0, 200, 0);
    Swatch swatch(window, green, green);
    swatch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&swatch));

    const QString file = path(u"clip.png"_s);
    Run run;
    // With nothing inside, the retry probes the black corner instead of the window.
    const QPoint probe = inside.isEmpty() ? QPoint(0, 0) : inside.center();
    const QRgb expected = inside.isEmpty() ? qRgb(0, 0, 0) : green.rgb();
    QTRY_VERIFY((run = runHelper({u"-x"_s, u"-R"_s + rect.mid(2), file})).image.pixel(probe) == expected);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.image.size(), size);
    for (const QPoint p : {black.topLeft(), black.bottomRight(), black.center()})
        QCOMPARE(run.image.pixel(p), qRgb(0, 0, 0));
    if (!inside.isEmpty()) {
        for (const QPoint p : {inside.topLeft(), inside.bottomRight()})
            QCOMPARE(run.image.pixel(p), green.rgb());
    }
}

void TestCaptureHelper::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A bare name here, made into a path in the temporary folder when the test runs.
    const QString file = u"bad.png"_s;
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no path") << QStringList{u"-x"_s, u"-R0,0,10,10"_s};
    QTest::newRow("no rectangle") << QStringList{u"-x"_s, file};
    QTest::newRow("three numbers") << QStringList{u"-x"_s, u"-R0,0,10"_s, file};
    QTest::newRow("zero width") << QStringList{u"-x"_s, u"-R0,0,0,10"_s, file};
    QTest::newRow("negative height") << QStringList{u"-x"_s, u"-R0,0,10,-4"_s, file};
    QTest::newRow("fraction") << QStringList{u"-x"_s, u"-R0.5,0,10,10"_s, file};
    QTest::newRow("not a number") << QStringList{u"-x"_s, u"-Rx,0,10,10"_s, file};
    QTest::newRow("space after -R") << QStringList{u"-x"_s, u"-R"_s, u"0,0,10,10"_s, file};
    QTest::newRow("unknown option") << QStringList{u"-x"_s, u"-q"_s, u"-R0,0,10,10"_s, file};
    QTest::newRow("two paths") << QStringList{u"-x"_s, u"-R0,0,10,10"_s, file, u"other.png"_s};
    QTest::newRow("gigantic") << QStringList{u"-x"_s, u"-R0,0,100000,100000"_s, file};
    // X coordinates are 16-bit; sums of numbers near 2^31 would overflow.
    QTest::newRow("x near 2^31") << QStringList{u"-x"_s, u"-R2147483600,0,100,10"_s, file};
    QTest::newRow("y near -2^31") << QStringList{u"-x"_s, u"-R0,-2147483648,10,10"_s, file};
    QTest::newRow("both near 2^31") << QStringList{u"-x"_s, u"-R2147483647,2147483647,32767,32767"_s, file};
    // 32768 is one past the largest signed 16-bit value, 32767.
    QTest::newRow("just beyond 16 bits") << QStringList{u"-x"_s, u"-R32768,0,10,10"_s, file};
    // The screen is 1440 x 900: a picture larger than that is no selection of it.
    QTest::newRow("wider than the screen") << QStringList{u"-x"_s, u"-R0,0,4000,100"_s, file};
    // 600 points at scale 2 make 1200 pixels, taller than the 900-pixel screen.
    QTest::newRow("taller than the screen, scaled")
        << QStringList{u"-x"_s, u"-R0,0,100,600"_s, u"-S2"_s, file};
}

void TestCaptureHelper::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    for (QString &a : arguments) {
        if (a.endsWith(u".png"))
            a = path(a);
    }
    const Run run = runHelper(arguments);
    QVERIFY(run.exitCode != 0);
    // The helper must refuse on its own with a non-zero status, not crash or run out of time,
    // which read as -1.
    QVERIFY(run.exitCode != -1);
    QVERIFY(!run.standardError.trimmed().isEmpty());
    // A refused call leaves no file behind.
    QVERIFY(!QFile::exists(path(u"bad.png"_s)));
}

void TestCaptureHelper::refusesScalesOutOfRange_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("zero") << u"-S0"_s;
    QTest::newRow("negative") << u"-S-2"_s;
    QTest::newRow("not a number") << u"-Sx"_s;
    QTest::newRow("nan") << u"-Snan"_s;
    QTest::newRow("inf") << u"-Sinf"_s;
    QTest::newRow("1e-300") << u"-S1e-300"_s;
    QTest::newRow("far too small") << u"-S0.01"_s;
    QTest::newRow("far too large") << u"-S100"_s;
    QTest::newRow("huge") << u"-S1e300"_s;
}

// A scale no desktop has is a mistake in the call: refused as such, before any capture.
void TestCaptureHelper::refusesScalesOutOfRange()
{
    QFETCH(QString, scale);
    const QString file = path(u"bad.png"_s);
    const Run run = runHelper({u"-x"_s, u"-R0,0,10,10"_s, scale, file});
    // Exit code 2 marks a refused call, as opposed to a capture that failed.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.standardError.contains(u"invalid scale"_s), qPrintable(run.standardError));
    QVERIFY(!QFile::exists(file));
}

void TestCaptureHelper::scalesAboutThePrimaryScreen_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("rect"); // points
    QTest::addColumn<QSize>("size"); // device pixels
    QTest::addColumn<QPoint>("leftEdge"); // first pixel of the swatch in the image
    // The swatch covers X pixels 200..299 and 150..209.
    QTest::newRow("2, exactly the swatch")
        << u"-S2"_s << u"-R100,75,50,30"_s << QSize(100, 60) << QPoint(0, 0);
    // At 1.5 the left edge 133 × 1.5 = 199.5 widens to pixel 199 and the right edge (133 + 67) ×
    // 1.5 = 300 stays put, so 101 columns; the swatch starts at image column 1.
    QTest::newRow("1.5, grown to whole pixels")
        << u"-S1.5"_s << u"-R133,100,67,40"_s << QSize(101, 60) << QPoint(1, 0);
    // At 0.5, (400, 300, 200, 120) halves to (200, 150, 100, 60), the swatch exactly.
    QTest::newRow("0.5, exactly the swatch")
        << u"-S0.5"_s << u"-R400,300,200,120"_s << QSize(100, 60) << QPoint(0, 0);
}

// On a desktop scaled by s, point (x, y) of the primary screen is X pixel (s·x, s·y).
void TestCaptureHelper::scalesAboutThePrimaryScreen()
{
    QFETCH(QString, scale);
    QFETCH(QString, rect);
    QFETCH(QSize, size);
    QFETCH(QPoint, leftEdge);
    Swatch swatch(QRect(200, 150, 100, 60), QColor(255, 0, 0), QColor(0, 0, 255));
    swatch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&swatch));

    const QString file = path(u"scaled.png"_s);
    Run run;
    QTRY_VERIFY((run = runHelper({u"-x"_s, rect, scale, file})).image.pixel(size.width() - 1, 30)
                == qRgb(0, 0, 255));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.image.size(), size);
    QCOMPARE(run.image.pixel(leftEdge.x(), 30), qRgb(255, 0, 0));
    if (leftEdge.x() > 0)
        QVERIFY(run.image.pixel(leftEdge.x() - 1, 30) != qRgb(255, 0, 0));
}

void TestCaptureHelper::failsWithoutAnXServer()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the helper at a display no server answers.
    environment.insert(u"DISPLAY"_s, u":9999"_s);
    const QString file = path(u"nodisplay.png"_s);
    const Run run = runHelper({u"-x"_s, u"-R0,0,10,10"_s, file}, environment);
    // Positive means the helper exited normally and reported the failure, as opposed to -1.
    QVERIFY(run.exitCode > 0);
    QVERIFY(run.standardError.contains(u"X server"_s));
    QVERIFY(!QFile::exists(file));
}

void TestCaptureHelper::failsOnAnUnwritablePath()
{
    // The folder does not exist, so the file cannot be created.
    const Run run = runHelper({u"-x"_s, u"-R0,0,10,10"_s, path(u"missing-dir/x.png"_s)});
    QVERIFY(run.exitCode > 0);
    QVERIFY(!run.standardError.isEmpty());
}

void TestCaptureHelper::neverWritesThroughALinkOrOverAFile_data()
{
    QTest::addColumn<QString>("planted"); // what lies at the path: a link or a file
    QTest::newRow("link to a file of the user's") << u"link"_s;
    QTest::newRow("link to a file still to be made") << u"dangling link"_s;
    QTest::newRow("a file") << u"file"_s;
}

// The path may be named by someone else: what lies there is left as it is.
void TestCaptureHelper::neverWritesThroughALinkOrOverAFile()
{
    QFETCH(QString, planted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(u"precious.txt"_s);
    const QString path = dir.filePath(u"capture.png"_s);
    // A plain file is planted at the capture path itself; a link's target gets the content, and a
    // dangling link has a target that never exists.
    if (planted != u"dangling link") {
        QFile file(planted == u"file" ? path : target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    if (planted != u"file")
        QVERIFY(QFile::link(target, path));

    // Started by hand, since runHelper would first remove what was planted at the path.
    QProcess process;
    process.start(CaptureCommand::helperPath(), {u"-x"_s, u"-R0,0,10,10"_s, path});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QVERIFY(!process.readAllStandardError().trimmed().isEmpty());
    if (planted == u"file") {
        QCOMPARE(contentOf(path), QByteArray("keep me"));
    } else {
        QVERIFY(QFileInfo(path).isSymLink());
        // The dangling link's target must still be missing: the helper created nothing by way of
        // the link.
        QCOMPARE(QFile::exists(target), planted == u"link");
        if (planted == u"link")
            QCOMPARE(contentOf(target), QByteArray("keep me"));
    }
}

void TestCaptureHelper::failsWhenTheFileCannotBeWrittenWhole_data()
{
    QTest::addColumn<int>("room"); // bytes the file may grow to
    QTest::newRow("no room at all") << 0;
    QTest::newRow("room for the header only") << 64;
}

// A full disk: the file size limit makes every write past it fail as a full disk does,
// also for a picture far smaller than any write buffer.
void TestCaptureHelper::failsWhenTheFileCannotBeWrittenWhole()
{
    QFETCH(int, room);
    const QString file = path(u"full.png"_s);
    const Run run =
        runHelper({u"-x"_s, u"-R0,0,20,10"_s, file}, QProcessEnvironment::systemEnvironment(), [room] {
            // The write fails instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            // Both soft and hard limits are set to room, so the helper cannot raise them again.
            const rlimit limit{rlim_t(room), rlim_t(room)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    QVERIFY(run.exitCode > 0);
    QVERIFY2(run.standardError.contains(u"cannot write"_s), qPrintable(run.standardError));
    // A partly written file must not stay behind.
    QVERIFY(!QFile::exists(file));
}

void TestCaptureHelper::workflowCapturesTheIntegralRectangle()
{
    Swatch swatch(QRect(300, 400, 120, 80), QColor(250, 250, 0), QColor(0, 250, 250));
    swatch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&swatch));

    // Fakes everywhere except the real screens, display, capture, recognition, engine and
    // permissions.
    TestServices fakes;
    RealPlatform real;
    AppWorkflow::Services services = fakes.services();
    real.applyTo(services);
    AppWorkflow workflow(services);
    // Qt (300.4, 400.3, 99.2, 59.5) in global screen coordinates.
    const QRectF selection = QtScreenProvider::toGlobal(QRectF(300.4, 400.3, 99.2, 59.5));
    auto capture = [&] {
        PendingTask<CaptureOutcome> task(workflow.captureImage(selection));
        CaptureOutcome outcome = task.wait(20000) ? task.result() : CaptureOutcome{};
        // Each try leaves its file; only the last one is looked at.
        if (outcome.result && outcome.result->image.pixel(2, 2) != qRgb(250, 250, 0))
            QFile::remove(outcome.result->filePath);
        return outcome;
    };
    CaptureOutcome outcome;
    // Retried until the yellow left half shows at (2, 2).
    QTRY_VERIFY((outcome = capture()).result && outcome.result->image.pixel(2, 2) == qRgb(250, 250, 0));
    QVERIFY(!outcome.error);
    // The Qt rectangle spans x 300.4..399.6 and y 400.3..459.8; the whole pixels covering it are
    // (300, 400, 100, 60).
    QCOMPARE(outcome.result->captureRect, QRect(300, 400, 100, 60));
    QCOMPARE(outcome.result->image.size(), QSize(100, 60));
    // The bottom-right pixel lies in the cyan right half.
    QCOMPARE(outcome.result->image.pixel(99, 59), qRgb(0, 250, 250));
    // A file only the user reads, in a folder of the user's inside the runtime folder.
    const QFileInfo file(outcome.result->filePath);
    QCOMPARE(file.absolutePath(),
             QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(u"quorvane-captures"_s));
    // The folder is closed to others, and the file is readable and writable by the user alone.
    QCOMPARE(modeOf(file.absolutePath()), 0700);
    QCOMPARE(modeOf(file.absoluteFilePath()), 0600);
    QFile::remove(outcome.result->filePath);
}

void TestCaptureHelper::processCommandReportsHowTheChildEnded()
{
    ProcessCaptureCommand command;
    SystemClock clock;
    // A program that does not exist never starts, and the result says why.
    CaptureCommandResult result = finish(command.run(path(u"no-such-helper"_s), {u"-x"_s}, clock, ample));
    QVERIFY(!result.started);
    QVERIFY(!result.errorDescription.isEmpty());

    // The exit status and standard error come back as the child left them, and a prompt exit is no
    // time-out.
    result = finish(command.run(u"/bin/sh"_s, {u"-c"_s, u"echo broken >&2; exit 3"_s}, clock, ample));
    QVERIFY(result.started);
    QCOMPARE(result.exitStatus, 3);
    QCOMPARE(result.standardError.trimmed(), u"broken"_s);
    QVERIFY(!result.timedOut);

    // A helper that crashes must not read as a success.
    result = finish(command.run(u"/bin/sh"_s, {u"-c"_s, u"kill -SEGV $$"_s}, clock, ample));
    QVERIFY(result.started);
    // The shell kills itself with SIGSEGV; the status must not be zero.
    QVERIFY(result.exitStatus != 0);

    result = finish(command.run(u"/bin/sh"_s, {u"-c"_s, u"exit 0"_s}, clock, ample));
    QVERIFY(result.started);
    QCOMPARE(result.exitStatus, 0);
    QVERIFY(!result.timedOut);
}

void TestCaptureHelper::processCommandGivesUpOnAHelperThatHangs_data()
{
    QTest::addColumn<bool>("startedAhead");
    QTest::newRow("run at its moment") << false;
    QTest::newRow("started ahead, then released") << true;
}

// Its time runs on the clock handed in; past it the helper is killed, and the wait ends
// without waiting for it again.
void TestCaptureHelper::processCommandGivesUpOnAHelperThatHangs()
{
    QFETCH(bool, startedAhead);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The program's processes are recorded by id, which lets the test check they are gone.
    const HangingHelper helper(dir.path());
    QVERIFY(helper.isReady());
    const QStringList arguments{u"-x"_s, u"-R0,0,10,10"_s, path(u"hanging.png"_s)};
    ProcessCaptureCommand command;
    ManualClock clock;
    // The manual clock moves only when the test advances it, so the time-out falls exactly where
    // the test puts it.
    const auto limit = std::chrono::milliseconds(3000);
    std::unique_ptr<PendingCapture> pending;
    std::optional<PendingTask<CaptureCommandResult>> task;
    if (startedAhead) {
        // Started ahead, the time limit begins only at release; otherwise run() starts it and
        // times it together.
        pending = command.start(helper.program(), arguments);
        QVERIFY(pending);
        task.emplace(pending->release(clock, limit));
    } else {
        task.emplace(command.run(helper.program(), arguments, clock, limit));
    }
    // Waits until the helper has actually started, once.
    QTRY_COMPARE(helper.processIds().size(), 1);
    const qint64 pid = helper.processIds()[0];
    // One millisecond short of the limit the task must still wait and the process must still live;
    // qWait gives the event loop time to act wrongly if it would.
    clock.advance(limit - std::chrono::milliseconds(1));
    QTest::qWait(50);
    QVERIFY(!task->isDone());
    QVERIFY(HangingHelper::exists(pid));

    // Reaching the limit exactly ends the task as timed out.
    clock.advance(std::chrono::milliseconds(1));
    QTRY_VERIFY(task->isDone());
    QVERIFY(task->result().started);
    QVERIFY(task->result().timedOut);
    QVERIFY(task->result().exitStatus != 0);
    // The hung process must be killed, not merely abandoned.
    QTRY_VERIFY(!HangingHelper::exists(pid));
}

// The helper started ahead grabs what the screen shows when it is released, not when it
// started; unreleased, or with its input ending first, it writes nothing.
void TestCaptureHelper::startedAheadGrabsOnlyWhenReleased()
{
    Swatch before(QRect(400, 300, 80, 40), QColor(255, 0, 0), QColor(255, 0, 0));
    before.show();
    QVERIFY(QTest::qWaitForWindowExposed(&before));
    ProcessCaptureCommand command;
    const QStringList arguments{u"-x"_s, u"-R400,300,80,40"_s, path(u"ahead.png"_s)};
    std::unique_ptr<PendingCapture> pending = command.start(CaptureCommand::helperPath(), arguments);
    QVERIFY(pending);
    // The pending capture reports the arguments it was started with.
    QCOMPARE(pending->arguments(), arguments);

    Swatch after(QRect(400, 300, 80, 40), QColor(0, 200, 0), QColor(0, 200, 0));
    after.show();
    QVERIFY(QTest::qWaitForWindowExposed(&after));
    // A one-pixel probe at (420, 310) is retried until the server shows the green window over the
    // red one.
    QTRY_COMPARE(runHelper({u"-x"_s, u"-R420,310,1,1"_s, path(u"probe.png"_s)}).image.pixel(0, 0),
                 qRgb(0, 200, 0));
    SystemClock clock;
    // Released only now, the helper must grab the green window and not the red one shown when it
    // started.
    const CaptureCommandResult result = finish(pending->release(clock, ample));
    QVERIFY(result.started);
    QCOMPARE(result.exitStatus, 0);
    const QImage image(path(u"ahead.png"_s));
    QCOMPARE(image.size(), QSize(80, 40));
    QCOMPARE(image.pixel(40, 20), qRgb(0, 200, 0));

    pending =
        command.start(CaptureCommand::helperPath(), {u"-x"_s, u"-R400,300,80,40"_s, path(u"off.png"_s)});
    QVERIFY(pending);
    // Destroyed without a release, the pending capture must write nothing.
    pending.reset();
    QVERIFY(!QFile::exists(path(u"off.png"_s)));

    QProcess process;
    // Standard input reads from the null device, so it ends at once; with -w the helper then exits
    // with status 3 and writes no file.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(CaptureCommand::helperPath(),
                  {u"-x"_s, u"-R400,300,80,40"_s, u"-w"_s, path(u"ended.png"_s)});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 3);
    QVERIFY(!QFile::exists(path(u"ended.png"_s)));
}

QTEST_MAIN(TestCaptureHelper)
#include "tst_x11_capture_helper.moc"
