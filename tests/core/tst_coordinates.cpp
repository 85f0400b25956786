#include "core/Coordinates.h"

#include <QTest>

class TestCoordinates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt geometry (top-left of the virtual desktop, y down) against global screen
    // coordinates (bottom-left of the primary screen, y up), for several layouts.
    void qtToGlobalAndBack_data()
    {
        QTest::addColumn<QRectF>("primaryQt");
        QTest::addColumn<QRectF>("qtRect");
        QTest::addColumn<QRectF>("global");
        const QRectF primary(0, 0, 1440, 900);
        QTest::newRow("primary itself") << primary << primary << QRectF(0, 0, 1440, 900);
        QTest::newRow("top-left area of the primary")
            << primary << QRectF(100, 50, 300, 80) << QRectF(100, 770, 300, 80);
        // A screen to the left of the primary: the primary starts at x 1920 in Qt.
        QTest::newRow("screen left of the primary")
            << QRectF(1920, 0, 1440, 900) << QRectF(0, 0, 1920, 1080) << QRectF(-1920, -180, 1920, 1080);
        // A screen above the primary: the primary starts at y 1080 in Qt.
        QTest::newRow("screen above the primary")
            << QRectF(0, 1080, 1440, 900) << QRectF(0, 0, 1920, 1080) << QRectF(0, 900, 1920, 1080);
        // A second screen right of the primary whose top is 200 lower.
        QTest::newRow("second screen not level")
            << primary << QRectF(1440, 200, 1280, 1024) << QRectF(1440, -324, 1280, 1024);
    }
    void qtToGlobalAndBack()
    {
        QFETCH(QRectF, primaryQt);
        QFETCH(QRectF, qtRect);
        QFETCH(QRectF, global);
        QCOMPARE(Coordinates::fromQt(qtRect, primaryQt), global);
        QCOMPARE(Coordinates::toQt(global, primaryQt), qtRect);
        QCOMPARE(Coordinates::pointFromQt(qtRect.bottomLeft(), primaryQt), global.topLeft());
        QCOMPARE(Coordinates::pointToQt(global.topLeft(), primaryQt), qtRect.bottomLeft());
    }

    // Capture coordinates: the primary's top-left is the origin, y down.
    void globalToCapture_data()
    {
        QTest::addColumn<QRectF>("global");
        QTest::addColumn<QRectF>("capture");
        QTest::newRow("on the primary") << QRectF(40, 716, 300, 64) << QRectF(40, 120, 300, 64);
        QTest::newRow("screen left of the primary")
            << QRectF(-1800, 100, 200, 50) << QRectF(-1800, 750, 200, 50);
        QTest::newRow("screen above the primary") << QRectF(10, 1500, 100, 40) << QRectF(10, -640, 100, 40);
        QTest::newRow("second screen lower than the primary")
            << QRectF(1500, -300, 100, 20) << QRectF(1500, 1180, 100, 20);
    }
    void globalToCapture()
    {
        QFETCH(QRectF, global);
        QFETCH(QRectF, capture);
        QCOMPARE(Coordinates::globalToCapture(global, QRectF(0, 0, 1440, 900)), capture);
    }

    void integralContainsTheRectangle()
    {
        QCOMPARE(Coordinates::integral(QRectF(10.4, 20.6, 100.2, 30)), QRectF(10, 20, 101, 31));
        QCOMPARE(Coordinates::integral(QRectF(-10.5, -0.5, 1, 1)), QRectF(-11, -1, 2, 2));
        QCOMPARE(Coordinates::integral(QRectF(5, 5, 0, 0)), QRectF());
    }

    void mouseInRectCountsLeftAndTopEdges_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("inside");
        // Rectangle (0, 0, 100, 50), y up: its top edge is y 50.
        QTest::newRow("centre") << QPointF(50, 25) << true;
        QTest::newRow("left edge") << QPointF(0, 25) << true;
        QTest::newRow("top edge") << QPointF(50, 50) << true;
        QTest::newRow("right edge") << QPointF(100, 25) << false;
        QTest::newRow("bottom edge") << QPointF(50, 0) << false;
        QTest::newRow("outside") << QPointF(-1, 25) << false;
    }
    void mouseInRectCountsLeftAndTopEdges()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, inside);
        QCOMPARE(Coordinates::mouseInRect(point, QRectF(0, 0, 100, 50)), inside);
    }
};

QTEST_GUILESS_MAIN(TestCoordinates)
#include "tst_coordinates.moc"
