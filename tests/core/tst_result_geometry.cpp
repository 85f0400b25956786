// Where the result overlay puts the card, badge and toolbar.
#include "core/ResultOverlayGeometry.h"

#include <QTest>

using namespace Qt::StringLiterals;
namespace G = ResultOverlayGeometry;

namespace {
// Rects in these tests grow upward in y: viewCenter turns y 540 on this screen into view y 900 −
// 540 = 360. The visible area is the screen less its top 25 points (y 875 to 900).
// defaultResultFrame is clamped against that area, while activeFrame and the badge and toolbar
// tests use the whole screen.
const QRectF screen(0, 0, 1440, 900);
const QRectF visible(0, 0, 1440, 875);
} // namespace

class tst_ResultGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Up to 16 user-perceived characters make one line and 17 make two. A text of 100 gives 3
    // rather than 7, so in this row a long text stays at three lines. An empty text still counts
    // as one line.
    void estimatedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("10") << u"0123456789"_s << 1;
        QTest::newRow("16") << QString(16, u'a') << 1;
        QTest::newRow("17") << QString(17, u'a') << 2;
        QTest::newRow("100") << QString(100, u'a') << 3;
        // Counted as the user sees them: a letter with a combining accent is one.
        QTest::newRow("16 accented") << u"e\u0301"_s.repeated(16) << 1;
        QTest::newRow("17 accented") << u"e\u0301"_s.repeated(17) << 2;
        QTest::newRow("16 emoji") << u"😀"_s.repeated(16) << 1;
    }

    void estimatedLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QCOMPARE(G::estimatedLineCount(text), lines);
    }

    // A frame not yet positioned starts 6 left of and 4 below the selection (300, 400 → 294, 396)
    // and is 20 wider (200 → 220). Its width stays between 120 and 340 in these rows, and its
    // height follows the estimated lines: 58 for one, 86 for two, 128 for three.
    void defaultFrame_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("positioned");
        QTest::addColumn<QRectF>("frame");
        QTest::newRow("200x40, 10 chars")
            << QRectF(300, 400, 200, 40) << QString(10, u'a') << false << QRectF(294, 396, 220, 58);
        QTest::newRow("500x300, 100 chars")
            << QRectF(300, 400, 500, 300) << QString(100, u'a') << false << QRectF(294, 396, 340, 128);
        QTest::newRow("small selection, minimum width")
            << QRectF(300, 400, 50, 10) << QString(17, u'a') << false << QRectF(294, 396, 120, 86);
        // Each edge row pushes the frame back to 12 points inside the visible area. At x 1400 the
        // frame would overrun, so x becomes 1440 − 220 − 12. At y 870 its top passes 875, so y
        // becomes 875 − 58 − 12.
        QTest::newRow("right edge") << QRectF(1400, 400, 200, 40) << u"x"_s << false
                                    << QRectF(1440 - 220 - 12, 396, 220, 58);
        QTest::newRow("bottom edge") << QRectF(300, 2, 200, 40) << u"x"_s << false
                                     << QRectF(294, 12, 220, 58);
        QTest::newRow("left edge") << QRectF(0, 400, 200, 40) << u"x"_s << false << QRectF(12, 396, 220, 58);
        QTest::newRow("top edge") << QRectF(300, 870, 200, 40) << u"x"_s << false
                                  << QRectF(294, 875 - 58 - 12, 220, 58);
        // A frame that is already positioned comes back as given, even far outside the visible
        // area.
        QTest::newRow("positioned, unchanged")
            << QRectF(-50, 860, 2000, 300) << u"x"_s << true << QRectF(-50, 860, 2000, 300);
    }

    void defaultFrame()
    {
        QFETCH(QRectF, selection);
        QFETCH(QString, text);
        QFETCH(bool, positioned);
        QFETCH(QRectF, frame);
        QCOMPARE(G::defaultResultFrame(selection, text, positioned, visible), frame);
    }

    // In an area narrower and lower than the frame, both margins cannot hold. The frame keeps 12
    // from the right and from the top (largest y), and its left and bottom spill out.
    void tooSmallAreaFavoursRightAndTop()
    {
        const QRectF tiny(0, 0, 100, 40);
        const QRectF f = G::defaultResultFrame(QRectF(10, 10, 200, 40), u"x"_s, false, tiny);
        QCOMPARE(f.right(), 100.0 - 12);
        QCOMPARE(f.bottom(), 40.0 - 12);
    }

    // The selection picks the screen that holds it. A selection on no listed screen takes the
    // fallback's visible frame: here that is the right screen, though the primary is listed first.
    // With no screens and no fallback, the result is the fixed 1440 × 900 rect.
    void visibleArea()
    {
        const ScreenInfo primary{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), u"a"_s};
        const ScreenInfo right{QRectF(1440, 0, 1920, 1080), QRectF(1440, 40, 1920, 1040), u"b"_s};
        QCOMPARE(G::visibleAreaFor(QRectF(1500, 100, 50, 50), {primary, right}, primary), right.visibleFrame);
        QCOMPARE(G::visibleAreaFor(QRectF(100, 100, 50, 50), {primary, right}, primary),
                 primary.visibleFrame);
        QCOMPARE(G::visibleAreaFor(QRectF(-900, 100, 50, 50), {primary, right}, right), right.visibleFrame);
        QCOMPARE(G::visibleAreaFor(QRectF(-900, 100, 50, 50), {}, std::nullopt), QRectF(0, 0, 1440, 900));
    }

    void viewCenter()
    {
        // The centre is measured from the screen's left and top edges: (100 + 150, 900 − 540)
        // here, and (1540 + 50 − 1440, −180 + 1080 − 150) = (150, 750) for the lower screen.
        QCOMPARE(G::viewCenter(QRectF(100, 500, 300, 80), screen), QPointF(250, 360));
        // A screen right of the primary one, lower than it.
        QCOMPARE(G::viewCenter(QRectF(1540, 100, 100, 100), QRectF(1440, -180, 1920, 1080)),
                 QPointF(150, 750));
    }

    void activeFrame_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QRectF>("result");
        QTest::addColumn<bool>("positioned");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QRectF>("frame");
        // Without expansion, the frame is the selection when positioned and the earlier result
        // frame when compact. A positioned expanded frame moves 18 left and 12 down and grows: 100
        // × 50 becomes 160 × 90, 1000 × 600 becomes 1150 × 690, and a full-screen selection is cut
        // to 12 inside the screen.
        const QRectF r(400, 300, 220, 58);
        QTest::newRow("positioned") << QRectF(100, 500, 300, 80) << r << true << false
                                    << QRectF(100, 500, 300, 80);
        QTest::newRow("compact") << QRectF(100, 500, 300, 80) << r << false << false << r;
        QTest::newRow("positioned expanded 100x50")
            << QRectF(100, 500, 100, 50) << r << true << true << QRectF(82, 488, 160, 90);
        QTest::newRow("positioned expanded 1000x600")
            << QRectF(200, 200, 1000, 600) << r << true << true << QRectF(182, 188, 1150, 690);
        QTest::newRow("positioned expanded, screen too small")
            << QRectF(0, 0, 1440, 900) << r << true << true << QRectF(12, 12, 1416, 876);
        // A compact expanded frame keeps the result's right edge and top (620 and 358) and grows
        // from there. It becomes 220 × 1.8 = 396 wide and 128 × 1.8 = 230.4 high, but 58 high
        // gives 120, and 300 wide gives 460 rather than 540.
        QTest::newRow("compact expanded 220x58")
            << QRectF() << r << false << true << QRectF(620 - 396, 358 - 120, 396, 120);
        QTest::newRow("compact expanded 300x128") << QRectF() << QRectF(600, 400, 300, 128) << false << true
                                                  << QRectF(900 - 460, 528 - 230.4, 460, 230.4);
        // Near an edge, the grown frame slides back to 12 inside the screen. Here x would be 240 −
        // 396, so it becomes 12. A right edge at 1440 moves to 1428 (252 = 140 × 1.8). A top of 70
        // − 120 would fall below 0, so y becomes 12.
        QTest::newRow("compact expanded, left edge")
            << QRectF() << QRectF(20, 400, 220, 58) << false << true << QRectF(12, 338, 396, 120);
        QTest::newRow("compact expanded, right edge")
            << QRectF() << QRectF(1300, 400, 140, 58) << false << true << QRectF(1428 - 252, 338, 252, 120);
        QTest::newRow("compact expanded, bottom edge")
            << QRectF() << QRectF(500, 12, 220, 58) << false << true << QRectF(324, 12, 396, 120);
    }

    void activeFrame()
    {
        QFETCH(QRectF, selection);
        QFETCH(QRectF, result);
        QFETCH(bool, positioned);
        QFETCH(bool, expanded);
        QFETCH(QRectF, frame);
        const QRectF f = G::activeFrame(selection, result, screen, positioned, expanded);
        QCOMPARE(f.x(), frame.x());
        QCOMPARE(f.y(), frame.y());
        QCOMPARE(f.width(), frame.width());
        QCOMPARE(f.height(), frame.height());
    }

    void badge_data()
    {
        QTest::addColumn<QRectF>("card");
        QTest::addColumn<QPointF>("center");
        // Card top at view y 320: badge 20 above it, left edge 8 inside the card's.
        QTest::newRow("room above") << QRectF(100, 500, 300, 80) << QPointF(137, 300);
        // The badge centre never rises above view y 20. A card top at 900 − 890 = 10 would put it
        // at −10, and a top at 0 would put it at −20.
        QTest::newRow("near the top") << QRectF(100, 800, 300, 90) << QPointF(137, 20);
        QTest::newRow("at the top") << QRectF(100, 820, 300, 80) << QPointF(137, 20);
    }

    void badge()
    {
        QFETCH(QRectF, card);
        QFETCH(QPointF, center);
        QCOMPARE(G::providerBadgeCenter(card, screen), center);
    }

    void badgeVisibility()
    {
        // With the first flag set, the badge shows at any second value; without it, the badge
        // shows only below 1200.
        QVERIFY(G::showsProviderBadge(true, 1'000'000));
        QVERIFY(G::showsProviderBadge(false, 1199));
        QVERIFY(!G::showsProviderBadge(false, 1200));
    }

    void toolbarHeight()
    {
        // These are the heights that actionToolbarCenter clamps with, in the toolbar rows below.
        QCOMPARE(G::actionToolbarHeight(true), 78.0);
        QCOMPARE(G::actionToolbarHeight(false), 54.0);
    }

    void toolbar_data()
    {
        QTest::addColumn<QRectF>("card");
        QTest::addColumn<bool>("threeButtons");
        QTest::addColumn<QPointF>("center");
        // The toolbar centre sits 25 right of the card (400 → 425) at the card's view centre. Near
        // the right edge it goes 25 to the left instead (1100 → 1075). With room on neither side,
        // it sits at x 23, 8 from the left.
        QTest::newRow("right of the card") << QRectF(100, 500, 300, 80) << true << QPointF(425, 360);
        QTest::newRow("flips to the left") << QRectF(1100, 500, 300, 80) << true << QPointF(1075, 360);
        QTest::newRow("full width, 8 from the left") << QRectF(0, 500, 1440, 80) << true << QPointF(23, 360);
        // Vertically, the centre keeps half the toolbar height plus 8 from the screen edges: 900 −
        // 39 − 8 for three buttons. A card centred 10 below the top gives 39 + 8 = 47 with three
        // buttons and 27 + 8 = 35 with two.
        QTest::newRow("bottom clamp, three") << QRectF(100, 0, 300, 20) << true << QPointF(425, 900 - 39 - 8);
        QTest::newRow("centre 10 below top, three") << QRectF(100, 870, 300, 40) << true << QPointF(425, 47);
        QTest::newRow("centre 10 below top, two") << QRectF(100, 870, 300, 40) << false << QPointF(425, 35);
    }

    void toolbar()
    {
        QFETCH(QRectF, card);
        QFETCH(bool, threeButtons);
        QFETCH(QPointF, center);
        QCOMPARE(G::actionToolbarCenter(card, screen, G::actionToolbarHeight(threeButtons)), center);
    }
};

// Only geometry is computed here, so no GUI application object is created.
QTEST_GUILESS_MAIN(tst_ResultGeometry)
#include "tst_result_geometry.moc"
