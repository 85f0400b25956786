// What one reading of a picture may spend: a stop ends it, pictures without text spend no
// second reading, and a doubtful word is read again over its own ink alone.
#include "support/TextFixtures.h"

#include "platform/BandReading.h"
#include "platform/RecognitionEngines.h"
#include "platform/TextBands.h"
#include "platform/TextRecognizer.h"

#include <QPainter>
#include <QTest>

#include <future>

using namespace Qt::StringLiterals;

namespace {

const QStringList lines{u"网络连接已断开，请稍后重试"_s, u"Open the settings window"_s};

QImage text()
{
    TextFixtures::Style style;
    style.pixelSize = 18;
    return TextFixtures::render(lines, style);
}

QStringList texts(const TextRecognitionResult &result)
{
    QStringList out;
    for (const TextObservation &observation : result.observations)
        out.append(observation.topCandidate.value_or(QString()));
    return out;
}

} // namespace

class TestReadingLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aStoppedReadingStartsNoBand();
    void aStopEndsAReadingUnderWay();
    void picturesWithoutTextAreReadOnce();
    void aPictureGivesItsTextAlone_data();
    void aPictureGivesItsTextAlone();
    void aWordIsReadAgainOverItsOwnInk_data();
    void aWordIsReadAgainOverItsOwnInk();

private:
    RecognitionEnginePool m_pool{2, tesseract::PSM_SINGLE_BLOCK};
};

void TestReadingLimits::initTestCase()
{
    QVERIFY2(m_pool.waitUntilStarted(), "Tesseract with chi_sim and eng must be installed");
}

void TestReadingLimits::aStoppedReadingStartsNoBand()
{
    std::stop_source stopped;
    stopped.request_stop();
    QVERIFY(TesseractTextRecognizer::readWith(m_pool, text(), stopped.get_token()).observations.isEmpty());
    // The pool reads the next picture as ever.
    QCOMPARE(texts(TesseractTextRecognizer::readWith(m_pool, text(), {})), lines);
}

void TestReadingLimits::aStopEndsAReadingUnderWay()
{
    // Grain over a whole screen: without a stop, the engines spend their whole time on it.
    std::stop_source stop;
    std::future<TextRecognitionResult> reading = std::async(std::launch::async, [this, &stop] {
        return TesseractTextRecognizer::readWith(m_pool, TextFixtures::grain(QSize(1440, 900)),
                                                 stop.get_token());
    });
    QTest::qWait(500);
    stop.request_stop();
    QCOMPARE(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    reading.get();
    QCOMPARE(texts(TesseractTextRecognizer::readWith(m_pool, text(), {})), lines);
}

void TestReadingLimits::picturesWithoutTextAreReadOnce()
{
    // Grain and a smooth photograph: the engine finds no line of text in them, or noise,
    // and a second reading would only find more noise. Text, for comparison, is read again
    // where the page read it doubtfully (here every Latin line is, by the English model).
    const QList<std::pair<QImage, bool>> pictures{{TextFixtures::grain(QSize(600, 400)), false},
                                                  {TextFixtures::photograph(QSize(900, 600)), false},
                                                  {text(), true}};
    for (const auto &[picture, readAgain] : pictures) {
        const QList<TextBands::Band> bands =
            TextBands::find(picture.convertToFormat(QImage::Format_Grayscale8));
        QVERIFY(!bands.isEmpty());
        // Time enough for any reading: only what the bands hold decides.
        BandReading::Limit limit({}, std::chrono::minutes(5), std::chrono::minutes(5));
        std::vector<RecognitionEnginePool::Job> jobs;
        for (const TextBands::Band &band : bands)
            jobs.push_back(
                [&band, &limit](RecognitionEngine &engine) { BandReading::read(engine, band, limit); });
        m_pool.run(std::move(jobs));
        QCOMPARE(limit.secondReadings() > 0, readAgain);
    }
}

void TestReadingLimits::aPictureGivesItsTextAlone_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QStringList>("truth");
    QTest::newRow("a photograph") << TextFixtures::photograph(QSize(900, 600)) << QStringList();
    // The photograph's rows hold the lines too: one band, read once, as a picture.
    QImage beside(QSize(1000, 420), QImage::Format_RGB32);
    beside.fill(Qt::white);
    {
        QPainter painter(&beside);
        painter.drawImage(0, 0, TextFixtures::photograph(QSize(420, 420)));
        painter.drawImage(440, 150, text());
    }
    QTest::newRow("lines beside a photograph") << beside << lines;
}

void TestReadingLimits::aPictureGivesItsTextAlone()
{
    // The engine made some forty words of a photograph's shading, each translated and laid
    // over it.
    QFETCH(QImage, picture);
    QFETCH(QStringList, truth);
    const QStringList read = texts(TesseractTextRecognizer::readWith(m_pool, picture, {}));
    const QByteArray shown = read.join(u" | "_s).toUtf8();
    QVERIFY2(read.size() == truth.size(), shown.constData());
    for (qsizetype i = 0; i < truth.size(); ++i)
        QVERIFY2(TextFixtures::characterErrorRate(read[i], truth[i]) <= 0.1, shown.constData());
}

void TestReadingLimits::aWordIsReadAgainOverItsOwnInk_data()
{
    QTest::addColumn<QList<QRect>>("words");
    QTest::addColumn<QRect>("area");
    const QRect image(0, 0, 400, 60);
    QTest::newRow("words apart") << QList<QRect>{{10, 20, 50, 18}, {80, 20, 60, 18}, {160, 20, 40, 18}}
                                 << QRect(79, 14, 62, 30);
    QTest::newRow("a neighbour's box over its edge")
        << QList<QRect>{{10, 20, 80, 18}, {80, 20, 60, 18}, {130, 20, 40, 18}} << QRect(89, 14, 42, 30);
    // The box of the word before reaches past the next one: the word has no ink of its own,
    // and turned round, the box spanned both neighbours.
    QTest::newRow("the word before reaching past the next")
        << QList<QRect>{{10, 20, 200, 18}, {80, 20, 60, 18}, {160, 20, 40, 18}} << QRect();
    QTest::newRow("at the picture's edge") << QList<QRect>{{0, 0, 50, 18}} << QRect(0, 0, 51, 24);
}

void TestReadingLimits::aWordIsReadAgainOverItsOwnInk()
{
    QFETCH(QList<QRect>, words);
    QFETCH(QRect, area);
    const qsizetype word = words.size() > 1 ? 1 : 0;
    QCOMPARE(BandReading::wordArea(words, word, QRect(0, 0, 400, 60)), area);
}

QTEST_MAIN(TestReadingLimits)
#include "tst_reading_limits.moc"
