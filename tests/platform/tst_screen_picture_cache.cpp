// The selection overlay's picture of the screen, handed on to the result overlay only
// when the capture of the selection shows the same pixels.
#include "support/Fakes.h"

#include "platform/ScreenPictureCache.h"

#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

class TestScreenPictureCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and data row, so no picture remembered by one row can be
    // taken by the next.
    void cleanup() { m_cache.clear(); }

    void handedOnOnlyWhenTheCaptureAgrees_data();
    void handedOnOnlyWhenTheCaptureAgrees();
    void takenOnce();
    void secondScreenPicture();

private:
    // Forty coloured rectangles placed at i·37 and i·23 modulo the size (i = 2 lands at 74, 46)
    // make a picture in which a changed pixel or a shifted region shows.
    static QImage screenImage(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int i = 0; i < 40; ++i)
            painter.fillRect(QRect(i * 37 % size.width(), i * 23 % size.height(), 30, 12),
                             QColor::fromHsv(i * 9, 200, 200));
        return image;
    }

    FakeScreens m_screens;
    ScreenPictureCache m_cache;
};

void TestScreenPictureCache::handedOnOnlyWhenTheCaptureAgrees_data()
{
    QTest::addColumn<QRect>("captureRect");
    QTest::addColumn<QPoint>("changedPixel"); // in the capture; (-1, -1) for none
    QTest::addColumn<QRectF>("askedFrame");
    QTest::addColumn<bool>("handedOn");

    const QRectF frame(0, 0, 1440, 900);
    QTest::newRow("same pixels") << QRect(100, 80, 300, 120) << QPoint(-1, -1) << frame << true;
    // (299, 119) is the last pixel of the 300 × 120 capture, so even its bottom-right corner is
    // compared.
    QTest::newRow("one pixel changed") << QRect(100, 80, 300, 120) << QPoint(299, 119) << frame << false;
    QTest::newRow("another screen asked for")
        << QRect(100, 80, 300, 120) << QPoint(-1, -1) << QRectF(1440, 0, 1280, 800) << false;
    // 1300 + 300 reaches 1600, past the screen's 1440 width.
    QTest::newRow("capture reaching off the screen")
        << QRect(1300, 80, 300, 120) << QPoint(-1, -1) << frame << false;
}

void TestScreenPictureCache::handedOnOnlyWhenTheCaptureAgrees()
{
    QFETCH(QRect, captureRect);
    QFETCH(QPoint, changedPixel);
    QFETCH(QRectF, askedFrame);
    QFETCH(bool, handedOn);

    const QImage screen = screenImage(QSize(1440, 900));
    m_cache.remember(QRectF(0, 0, 1440, 900), QPixmap::fromImage(screen));
    QImage captured = screen.copy(captureRect);
    if (changedPixel.x() >= 0)
        captured.setPixel(changedPixel, qRgb(1, 2, 3));
    m_cache.compareWithCapture(captureRect, captured, m_screens.list.first().frame);

    const QPixmap taken = m_cache.take(askedFrame);
    QCOMPARE(!taken.isNull(), handedOn);
    if (handedOn)
        QCOMPARE(taken.toImage().convertToFormat(QImage::Format_RGB32), screen);
}

void TestScreenPictureCache::takenOnce()
{
    const QImage screen = screenImage(QSize(1440, 900));
    const QRectF frame(0, 0, 1440, 900);
    m_cache.remember(frame, QPixmap::fromImage(screen));
    // Not confirmed by any capture yet: the screen may have changed.
    QVERIFY(m_cache.take(frame).isNull());

    // Remembered afresh, then confirmed by a 50 × 50 capture of the top-left corner that matches
    // the picture exactly.
    m_cache.remember(frame, QPixmap::fromImage(screen));
    m_cache.compareWithCapture(QRect(0, 0, 50, 50), screen.copy(0, 0, 50, 50), m_screens.list.first().frame);
    QVERIFY(!m_cache.take(frame).isNull());
    // A confirmed picture is handed out once; asking again gives a null pixmap.
    QVERIFY(m_cache.take(frame).isNull());
}

void TestScreenPictureCache::secondScreenPicture()
{
    // A screen right of the primary one, its top 100 points lower: capture coordinates
    // are measured from the primary screen's top-left corner.
    m_screens.list = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), u"primary"_s},
                      {QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800), u"second"_s}};
    const QImage screen = screenImage(QSize(1280, 800));
    const QRectF frame(1440, 0, 1280, 800);
    m_cache.remember(frame, QPixmap::fromImage(screen));
    // 100 is the 900 − 800 difference of the two heights; added to the picture's row 300 it gives
    // capture row 400, and 1440 added to column 200 gives 1640.
    m_cache.compareWithCapture(QRect(1440 + 200, 100 + 300, 160, 90), screen.copy(200, 300, 160, 90),
                               m_screens.list.first().frame);
    QVERIFY(!m_cache.take(frame).isNull());
    // Puts back the fake's default screens, since cleanup clears only the cache and other tests
    // read the first screen's frame.
    m_screens.list = FakeScreens().list;
}

QTEST_MAIN(TestScreenPictureCache)
#include "tst_screen_picture_cache.moc"
