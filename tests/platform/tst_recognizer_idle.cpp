// The recognition engines let go after idle minutes and taken up again for the next selection.
#include "support/ManualClock.h"
#include "support/TextFixtures.h"

#include "platform/RecognizedLines.h"
#include "platform/TextRecognizer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestRecognizerIdle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enginesGoWhenIdleAndComeBackForTheNextSelection();
};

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

QTEST_MAIN(TestRecognizerIdle)
#include "tst_recognizer_idle.moc"
