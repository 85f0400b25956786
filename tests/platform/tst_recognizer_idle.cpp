// The recognition engines let go after idle minutes and taken up again for the next selection;
// engines that could not start are tried again.
#include "support/ManualClock.h"
#include "support/TextFixtures.h"

#include "platform/RecognizedLines.h"
#include "platform/TextRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestRecognizerIdle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enginesGoWhenIdleAndComeBackForTheNextSelection();
    void enginesThatCouldNotStartAreTriedAgain();
    void anAwaitedReadingLeavesTheMainThreadFree();
};

namespace {

QStringList textsOf(const TextRecognitionResult &result)
{
    QStringList texts;
    for (const OverlayTextSegment &line : linesInReadingOrder(result.observations))
        texts.append(line.text);
    return texts;
}

} // namespace

void TestRecognizerIdle::enginesGoWhenIdleAndComeBackForTheNextSelection()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList lines{u"网络连接已断开，请稍后重试"_s, u"文件已保存到桌面"_s};
    TextFixtures::Style style;
    style.pixelSize = 18;
    const QString path = dir.filePath(u"lines.png"_s);
    QVERIFY(TextFixtures::render(lines, style).save(path));

    ManualClock clock;
    TesseractTextRecognizer recognizer;
    recognizer.releaseWhenIdle(clock, 3min);
    auto read = [&] {
        QStringList texts;
        for (const OverlayTextSegment &line : linesInReadingOrder(recognizer.recognize(path).observations))
            texts.append(line.text);
        return texts;
    };
    QVERIFY2(recognizer.start(), "Tesseract with chi_sim and eng must be installed");
    const int engines = recognizer.engineCount();
    QVERIFY(engines > 0);

    // A recognition starts the idle time again: three minutes from the start, the engines
    // read a minute ago stay.
    clock.advance(2min);
    QCOMPARE(read(), lines);
    clock.advance(1min);
    QCoreApplication::processEvents();
    QCOMPARE(recognizer.engineCount(), engines);

    // Three minutes after the last recognition they go.
    clock.advance(2min);
    QTRY_COMPARE(recognizer.engineCount(), 0);

    // The next selection takes them up again, and a picture handed over while they load
    // waits for the first of them and reads as before; the others follow.
    recognizer.prepare();
    QCOMPARE(read(), lines);
    recognizer.waitForStart();
    QCOMPARE(recognizer.engineCount(), engines);

    // Loaded again, they go again after the idle time.
    clock.advance(3min);
    QTRY_COMPARE(recognizer.engineCount(), 0);
}

void TestRecognizerIdle::enginesThatCouldNotStartAreTriedAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList lines{u"文件已保存到桌面"_s};
    const QString path = dir.filePath(u"line.png"_s);
    QVERIFY(TextFixtures::render(lines, TextFixtures::Style{}).save(path));

    // The language data is missing: the engines look for it in an empty folder.
    const QByteArray installedData = qgetenv("TESSDATA_PREFIX");
    const bool dataWasSet = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    const QString emptyData = dir.filePath(u"tessdata"_s);
    QVERIFY(QDir().mkpath(emptyData));
    qputenv("TESSDATA_PREFIX", QFile::encodeName(emptyData + u'/'));
    const auto putDataBack = [installedData, dataWasSet] {
        if (dataWasSet)
            qputenv("TESSDATA_PREFIX", installedData);
        else
            qunsetenv("TESSDATA_PREFIX");
    };
    const auto guard = qScopeGuard(putDataBack);

    ManualClock clock;
    TesseractTextRecognizer recognizer;
    recognizer.releaseWhenIdle(clock, 3min);
    QVERIFY(!recognizer.start());
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A selection begins, and its picture cannot be read.
        recognizer.prepare();
        const TextRecognitionResult failed = recognizer.recognize(path);
        QVERIFY(failed.error);
        QVERIFY(failed.observations.isEmpty());
        QCOMPARE(recognizer.engineCount(), 0);
        clock.advance(1min);
    }

    // The data is there again: the very next selection reads, with no idle minutes waited
    // and no restart.
    putDataBack();
    recognizer.prepare();
    const TextRecognitionResult read = recognizer.recognize(path);
    QVERIFY2(!read.error, qPrintable(read.error.value_or(QString())));
    QCOMPARE(textsOf(read), lines);
    recognizer.waitForStart();
    QVERIFY(recognizer.engineCount() > 0);
}

// An awaited reading waits for the engines to start and reads on a thread of its own: the
// main thread serves events meanwhile. A release asked for meanwhile lets the engines go
// once the reading has ended, and a recognizer that ends waits for the reading under way.
void TestRecognizerIdle::anAwaitedReadingLeavesTheMainThreadFree()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList lines{u"网络连接已断开，请稍后重试"_s, u"文件已保存到桌面"_s,
                            u"The connection was lost"_s, u"Please try again later"_s};
    TextFixtures::Style style;
    style.pixelSize = 18;
    const QString path = dir.filePath(u"lines.png"_s);
    QVERIFY(TextFixtures::render(lines, style).save(path));

    ManualClock clock;
    auto recognizer = std::make_unique<TesseractTextRecognizer>();
    recognizer->releaseWhenIdle(clock, 3min);
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start();

    std::optional<TextRecognitionResult> result;
    const auto read = [&]() -> QCoro::Task<> { result = co_await recognizer->recognize(path, {}); };
    // Nothing has started the engines: this reading waits for them too, elsewhere.
    QCoro::Task<> reading = read();
    QVERIFY(!result);
    recognizer->release();
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60000);
    QVERIFY(ticks > 0);
    QVERIFY2(!result->error, qPrintable(result->error.value_or(QString())));
    QCOMPARE(textsOf(*result), lines);
    QCOMPARE(recognizer->engineCount(), 0);

    result.reset();
    QCoro::Task<> another = read();
    QVERIFY(!result);
    recognizer.reset();
    // The reading resumes its caller after the recognizer has gone, touching nothing of it.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60000);
}

QTEST_MAIN(TestRecognizerIdle)
#include "tst_recognizer_idle.moc"
