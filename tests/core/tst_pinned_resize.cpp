/*
 * Checks the arithmetic behind resizing a pinned card by one of its four corner handles: where
 * each handle sits, which corner stays put, how a drag turns pointer motion into width and height
 * scales, and how the window frame follows the card. Drags go through ScaleState, which sees
 * beginResizeIfNeeded before each updateScale, keeps its scales after endResize and clears only
 * the drag's own fields. WindowSizeSync takes the frame, the card size and the active handle, and
 * returns a new frame only when one is needed. Points are global with y growing upwards, while
 * card positions count y down.
 */
#include "core/PinnedResize.h"

#include <QtTest>

using Handle = PinnedResizeHandle;
using Axis = PinnedResizeAxis;

Q_DECLARE_METATYPE(PinnedResizeHandle)
Q_DECLARE_METATYPE(std::optional<PinnedResizeAxis>)

namespace {

// Unscaled card size: the drag rows divide horizontal motion by 200 and vertical motion by 100.
const QSizeF kBase(200, 100);
// Pointer position where every drag begins; each row's stops are measured against it.
const QPointF kStart(500, 500);

} // namespace

class TestPinnedResize : public QObject
{
    Q_OBJECT

    // One drag of `handle` from kStart: the first change, then one change per pointer stop.
    static PinnedResize::ScaleState drag(PinnedResize::ScaleState state, Handle handle,
                                         const QList<QPointF> &stops)
    {
        state.beginResizeIfNeeded(handle);
        // This first change moves nothing. beginResizeIfNeeded takes no point, yet the test finds
        // resizeStartMouseLocation equal to kStart afterwards.
        state.updateScale(handle, kBase, kStart);
        for (const QPointF &stop : stops) {
            state.beginResizeIfNeeded(handle);
            state.updateScale(handle, kBase, stop);
        }
        return state;
    }

private Q_SLOTS:

    void handleTable_data()
    {
        QTest::addColumn<Handle>("handle");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPointF>("fixedPoint");
        QTest::addColumn<QRectF>("resized");
        // Card 200 × 100; window frame (100, 200, 300, 150) global, y up; target 360 × 180.
        QTest::newRow("topLeft") << Handle::topLeft << QPointF(3, 3) << QPointF(400, 200)
                                 << QRectF(40, 200, 360, 180);
        // For topRight the frame spans x 100 to 400 and y 200 to 350, so the fixed corner is the
        // bottom-left (100, 200), and the 360 × 180 frame keeps that corner.
        QTest::newRow("topRight") << Handle::topRight << QPointF(197, 3) << QPointF(100, 200)
                                  << QRectF(100, 200, 360, 180);
        QTest::newRow("bottomLeft") << Handle::bottomLeft << QPointF(3, 97) << QPointF(400, 350)
                                    << QRectF(40, 170, 360, 180);
        QTest::newRow("bottomRight") << Handle::bottomRight << QPointF(197, 97) << QPointF(100, 350)
                                     << QRectF(100, 170, 360, 180);
    }
    void handleTable()
    {
        QFETCH(Handle, handle);
        QFETCH(QPointF, position);
        QFETCH(QPointF, fixedPoint);
        QFETCH(QRectF, resized);
        // Handle positions are in card coordinates, y down, 3 points in from the corner:
        // bottomRight sits at (200 − 3, 100 − 3).
        QCOMPARE(PinnedResize::position(handle, QSizeF(200, 100)), position);
        const QPointF fixed = PinnedResize::fixedOppositePoint(handle, QRectF(100, 200, 300, 150));
        QCOMPARE(fixed, fixedPoint);
        QCOMPARE(PinnedResize::resizedWindowFrame(handle, QSizeF(360, 180), fixed), resized);
    }

    void updateScale_data()
    {
        QTest::addColumn<Handle>("handle");
        QTest::addColumn<QList<QPointF>>("stops");
        QTest::addColumn<double>("widthScale");
        QTest::addColumn<double>("heightScale");
        QTest::addColumn<std::optional<Axis>>("axis");

        // Global coordinates: y grows upwards, so "down" lowers y.
        QTest::newRow("within 6 pt: proportional, no lock")
            << Handle::bottomRight << QList<QPointF>{{503, 498}} << 1.016 << 1.016 << std::optional<Axis>();
        // The row above projects a move right 3 and down 2 onto the card's diagonal: t = (3·200 +
        // 2·100) / (200² + 100²) = 0.016. Here a purely horizontal 20 locks width at 1 + 20/200.
        QTest::newRow("width lock") << Handle::bottomRight << QList<QPointF>{{520, 500}} << 1.1 << 1.0
                                    << std::optional<Axis>(Axis::width);
        QTest::newRow("lock holds when the pointer turns")
            << Handle::bottomRight << QList<QPointF>{{520, 500}, {520, 440}} << 1.1 << 1.0
            << std::optional<Axis>(Axis::width);
        // Down 20 locks height at 1 + 20/100 = 1.2.
        QTest::newRow("height lock") << Handle::bottomRight << QList<QPointF>{{500, 480}} << 1.0 << 1.2
                                     << std::optional<Axis>(Axis::height);
        // Right 16 and down 10 is a ratio of exactly 1.6, which still counts as proportional: t =
        // 4200 / 50000 = 0.084.
        QTest::newRow("exactly 1.6 locks proportional")
            << Handle::bottomRight << QList<QPointF>{{516, 490}} << 1.084 << 1.084
            << std::optional<Axis>(Axis::proportional);
        // The stop at 502 is proportional and leaves both scales at 1.008. The stop at 506 is 6
        // points out, locks width at 1.03 and keeps that height. The later downward move does not
        // unlock it.
        QTest::newRow("lock at the first change past 6 pt")
            << Handle::bottomRight << QList<QPointF>{{502, 500}, {506, 500}, {506, 420}} << 1.03 << 1.008
            << std::optional<Axis>(Axis::width);
        // Left 20 and up 20 both grow a top-left card: t = (20·200 + 20·100) / 50000 = 0.12.
        QTest::newRow("top-left grows up and to the left")
            << Handle::topLeft << QList<QPointF>{{480, 520}} << 1.12 << 1.12
            << std::optional<Axis>(Axis::proportional);
        QTest::newRow("top-right grows right and up") << Handle::topRight << QList<QPointF>{{500, 530}} << 1.0
                                                      << 1.3 << std::optional<Axis>(Axis::height);
        // Moving a left handle rightwards shrinks the width: 1 − 40/200 = 0.8.
        QTest::newRow("bottom-left shrinks to the right") << Handle::bottomLeft << QList<QPointF>{{540, 500}}
                                                          << 0.8 << 1.0 << std::optional<Axis>(Axis::width);
        QTest::newRow("clamped at 1.8") << Handle::bottomRight << QList<QPointF>{{1500, 500}} << 1.8 << 1.0
                                        << std::optional<Axis>(Axis::width);
        QTest::newRow("clamped at 0.65") << Handle::bottomRight << QList<QPointF>{{500, 1500}} << 1.0 << 0.65
                                         << std::optional<Axis>(Axis::height);
        QTest::newRow("proportional clamps both") << Handle::bottomRight << QList<QPointF>{{2000, -1000}}
                                                  << 1.8 << 1.8 << std::optional<Axis>(Axis::proportional);
        // Scales come from the distance to the drag's start, not from the previous stop, so
        // returning to kStart gives 1.0 while the proportional lock stays.
        QTest::newRow("back at the start gives the start scales")
            << Handle::bottomRight << QList<QPointF>{{560, 440}, {620, 300}, {500, 500}} << 1.0 << 1.0
            << std::optional<Axis>(Axis::proportional);
    }
    void updateScale()
    {
        QFETCH(Handle, handle);
        QFETCH(QList<QPointF>, stops);
        QFETCH(double, widthScale);
        QFETCH(double, heightScale);
        QFETCH(std::optional<Axis>, axis);
        const PinnedResize::ScaleState state = drag({}, handle, stops);
        QCOMPARE(state.widthScale, widthScale);
        QCOMPARE(state.heightScale, heightScale);
        QCOMPARE(state.resizeAxis, axis);
        QCOMPARE(state.activeResizeHandle, std::optional<Handle>(handle));
        QCOMPARE(state.resizeStartMouseLocation, std::optional<QPointF>(kStart));
    }

    void eachSideClampsOnItsOwn()
    {
        PinnedResize::ScaleState state = drag({}, Handle::bottomRight, {{640, 500}});
        QCOMPARE(state.widthScale, 1.7);
        // Ending keeps widthScale 1.7, which the next drag takes as its starting size of 340 ×
        // 100.
        state.endResize();
        // a = 340, b = 100, t = 22000 / 125600: the width stops at 1.8, the height goes on.
        state = drag(state, Handle::bottomRight, {{550, 450}});
        // The proportional step multiplies each start scale by 1 + t: 1.7 · 1.175 ≈ 1.998 clamps
        // to 1.8, while the height keeps 1.175.
        QCOMPARE(state.widthScale, 1.8);
        QCOMPARE(state.heightScale, 1.0 + 22000.0 / 125600.0);
    }

    void dragsEndAndStartAgain()
    {
        PinnedResize::ScaleState state = drag({}, Handle::bottomRight, {{520, 500}});
        // Another handle cannot take over a drag in progress.
        state.beginResizeIfNeeded(Handle::topLeft);
        QCOMPARE(state.activeResizeHandle, std::optional<Handle>(Handle::bottomRight));

        state.endResize();
        QVERIFY(!state.dragStartWidthScale && !state.dragStartHeightScale && !state.resizeStartMouseLocation
                && !state.resizeAxis && !state.activeResizeHandle);
        QCOMPARE(state.widthScale, 1.1);

        // The second drag starts from where the first left the card and may lock another axis.
        state = drag(state, Handle::bottomRight, {{500, 490}});
        // Down 10 from the new start locks height, and 1.0 + 10/100 gives 1.1 while the width
        // stays at the first drag's 1.1.
        QCOMPARE(state.resizeAxis, std::optional<Axis>(Axis::height));
        QCOMPARE(state.widthScale, 1.1);
        QCOMPARE(state.heightScale, 1.1);
        QCOMPARE(state.dragStartWidthScale, std::optional<double>(1.1));
    }

    void clampedScale()
    {
        // Scales are held between 0.65 and 1.8, both ends included.
        QCOMPARE(PinnedResize::clampedScale(0.2), 0.65);
        QCOMPARE(PinnedResize::clampedScale(0.65), 0.65);
        QCOMPARE(PinnedResize::clampedScale(1.2), 1.2);
        QCOMPARE(PinnedResize::clampedScale(9), 1.8);
    }

    void windowFollowsTheCard()
    {
        PinnedResize::WindowSizeSync sync;
        const QRectF window(100, 200, 300, 150);

        // Outside a drag: within half a point nothing changes; beyond it the size follows,
        // keeping the top-left corner (maxY in global coordinates).
        QCOMPARE(sync.update(window, QSizeF(300.4, 149.6), std::nullopt), std::nullopt);
        // A width change of 0.6 is past the half point. maxY 350 is kept, and the height is
        // unchanged, so y stays 200.
        QCOMPARE(sync.update(window, QSizeF(300.6, 150), std::nullopt), QRectF(100, 200, 300.6, 150));
        // Height 120 with maxY 350 kept gives y = 350 − 120 = 230.
        QCOMPARE(sync.update(window, QSizeF(300, 120), std::nullopt), QRectF(100, 230, 300, 120));

        // A drag of the top-left handle: the bottom-right corner stays, taken once.
        auto next = sync.update(window, QSizeF(330, 165), Handle::topLeft);
        // The fixed point is the bottom-right (400, 200), so x = 400 − 330 = 70.
        QCOMPARE(next, QRectF(70, 200, 330, 165));
        QCOMPARE(sync.fixedOppositePoint, std::optional<QPointF>(QPointF(400, 200)));
        next = sync.update(*next, QSizeF(360, 180), Handle::topLeft);
        QCOMPARE(next, QRectF(40, 200, 360, 180));
        QCOMPARE(sync.update(*next, QSizeF(360, 180), Handle::topLeft), std::nullopt);
        // Even if the window moved meanwhile, the fixed point is the drag's.
        QCOMPARE(sync.update(QRectF(0, 0, 10, 10), QSizeF(360, 180), Handle::topLeft),
                 QRectF(40, 200, 360, 180));

        // The drag ends: the coordinator forgets it; the next drag takes a new fixed point.
        QCOMPARE(sync.update(QRectF(40, 200, 360, 180), QSizeF(360, 180), std::nullopt), std::nullopt);
        QVERIFY(!sync.activeHandle && !sync.fixedOppositePoint);
        QCOMPARE(sync.update(QRectF(40, 200, 360, 180), QSizeF(300, 150), Handle::bottomRight),
                 QRectF(40, 230, 300, 150));
        // The new bottom-right drag fixes the top-left of the frame it was given: x 40, maxY 200 +
        // 180 = 380.
        QCOMPARE(sync.fixedOppositePoint, std::optional<QPointF>(QPointF(40, 380)));
    }
};

QTEST_GUILESS_MAIN(TestPinnedResize)
#include "tst_pinned_resize.moc"
