// Pinned cards on a real X server, driven by real pointer input (xdotool): opened through
// the controller, dragged by the background, flipped, resized from each corner and closed.
#include "overlays/FloatingPanel.h"
#include "overlays/PinnedResultPanelController.h"
#include "overlays/PinnedTranslationCardView.h"
#include "platform/DisplayServer.h"
#include "platform/ScreenGeometry.h"

#include <QPointer>
#include <QProcess>
#include <QStyleHints>
#include <QtTest>

using namespace Qt::StringLiterals;
using Handle = PinnedResizeHandle;

Q_DECLARE_METATYPE(PinnedResizeHandle)

namespace {

// Runs one xdotool chain while the cards keep handling what it sends.
bool xdo(const QStringList &args)
{
    QProcess process;
    process.start(u"xdotool"_s, args);
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList moveTo(const QPoint &p)
{
    return {u"mousemove"_s, QString::number(p.x()), QString::number(p.y())};
}

// Presses at `from`, moves in `steps` equal steps by `delta` and releases; `pressed` is
// waited for after the press, so the card has seen it before the pointer moves on.
bool dragBy(const QPoint &from, const QPoint &delta, const std::function<bool()> &pressed = {}, int steps = 3)
{
    if (!xdo(moveTo(from) << u"mousedown"_s << u"1"_s))
        return false;
    if (pressed && !QTest::qWaitFor(pressed, 3000))
        return false;
    QStringList moves;
    for (int i = 1; i <= steps; ++i)
        moves << moveTo(from + delta * i / steps) << u"sleep"_s << u"0.02"_s;
    return xdo(moves << u"mouseup"_s << u"1"_s);
}

bool clickAt(const QPoint &p)
{
    return xdo(moveTo(p) << u"click"_s << u"1"_s);
}

PinnedTranslationSnapshot snapshot(const QRectF &frame)
{
    PinnedTranslationSnapshot s;
    s.sourceText = u"Pinned results stay on screen"_s;
    s.translatedText = u"固定的结果留在屏幕上"_s;
    s.frame = frame;
    s.prefersLightText = true;
    return s;
}

// The outward direction of each handle in Qt coordinates (y down).
QPoint outward(Handle handle)
{
    return QPoint(PinnedResize::usesLeadingEdge(handle) ? -1 : 1, PinnedResize::usesTopEdge(handle) ? -1 : 1);
}

} // namespace

class TestX11PinnedCards : public QObject
{
    Q_OBJECT

    QtScreenProvider m_screens;
    X11DisplayServer m_display;
    std::unique_ptr<PinnedResultPanelController> m_controller;
    QPointer<FloatingPanel> m_panel;
    QPointer<PinnedTranslationCardView> m_card;

    QPoint global(const QPointF &cardPoint) const { return m_card->mapToGlobal(cardPoint.toPoint()); }
    QPoint buttonCentre(QWidget *button) const { return button->mapToGlobal(button->rect().center()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(xdo({u"version"_s}), "xdotool must be installed");
        // Two clicks a test makes in a row are two single clicks, however quickly they come.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(1);
        m_controller = std::make_unique<PinnedResultPanelController>(m_screens, m_display);
        // Global coordinates, y up: on the 1440 × 900 screen this is Qt's (200, 460, 320, 140).
        m_controller->present(snapshot(QRectF(200, 300, 320, 140)));
        QCOMPARE(m_controller->panels().size(), 1);
        m_panel = m_controller->panels().first().panel;
        m_card = m_controller->cardView(m_controller->panels().first().id);
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        QCOMPARE(m_panel->geometry(), QRect(200, 460, 320, 140));
        QCOMPARE(m_panel->frameRect(), QRectF(200, 300, 320, 140));
    }

    void dragsByTheBackground()
    {
        const QPoint start = m_panel->pos();
        QVERIFY(dragBy(global(QPointF(150, 100)), QPoint(60, 40)));
        QTRY_COMPARE(m_panel->pos(), start + QPoint(60, 40));
        // A drag is not a click.
        QVERIFY(m_card->showsTranslation());
    }

    void clickFlips()
    {
        QVERIFY(clickAt(global(QPointF(120, 90))));
        QTRY_VERIFY(!m_card->showsTranslation());
        QVERIFY(clickAt(global(QPointF(130, 80))));
        QTRY_VERIFY(m_card->showsTranslation());
    }

    void resizeModeStopsWindowDragging()
    {
        QVERIFY(clickAt(buttonCentre(m_card->resizeModeButton())));
        QTRY_VERIFY(m_card->resizeMode());
        QTRY_VERIFY(!m_panel->isMovableByWindowBackground());
        const QPoint before = m_panel->pos();
        QVERIFY(dragBy(global(QPointF(150, 100)), QPoint(50, 30)));
        QTest::qWait(200);
        QCOMPARE(m_panel->pos(), before);
        QVERIFY(m_card->showsTranslation());
    }

    void resizesFromEachCorner_data()
    {
        QTest::addColumn<Handle>("handle");
        QTest::newRow("topLeft") << Handle::topLeft;
        QTest::newRow("topRight") << Handle::topRight;
        QTest::newRow("bottomLeft") << Handle::bottomLeft;
        QTest::newRow("bottomRight") << Handle::bottomRight;
    }
    void resizesFromEachCorner()
    {
        QFETCH(Handle, handle);
        QVERIFY(m_card->resizeMode());
        const QRectF before = m_panel->frameRect();
        const double startW = m_card->widthScale(), startH = m_card->heightScale();
        const QPoint press = global(PinnedResize::position(handle, m_card->cardFrame().size()));
        const QPoint delta(outward(handle).x() * 24, outward(handle).y() * 16);

        QVERIFY(dragBy(press, delta,
                       [this, handle] { return m_card->scaleState().activeResizeHandle == handle; }));
        QTRY_VERIFY(!m_card->scaleState().activeResizeHandle);

        // The whole movement, 24 × 16 outwards, projected on the card's diagonal at the start.
        const double a = 320 * startW, b = 140 * startH;
        const double t = (24 * a + 16 * b) / (a * a + b * b);
        QCOMPARE(m_card->widthScale(), PinnedResize::clampedScale(startW * (1 + t)));
        QCOMPARE(m_card->heightScale(), PinnedResize::clampedScale(startH * (1 + t)));

        // The window took the card's size and kept the corner opposite the handle.
        QTRY_COMPARE(m_panel->size(), m_card->size());
        const QRectF after = m_panel->frameRect();
        QCOMPARE(PinnedResize::fixedOppositePoint(handle, after),
                 PinnedResize::fixedOppositePoint(handle, before));
        QVERIFY(after.width() > before.width());
        QVERIFY(after.height() > before.height());
    }

    void leavingResizeModeDragsAgain()
    {
        QVERIFY(clickAt(buttonCentre(m_card->resizeModeButton())));
        QTRY_VERIFY(!m_card->resizeMode());
        QTRY_VERIFY(m_panel->isMovableByWindowBackground());
        const QPoint start = m_panel->pos();
        const QSize size = m_panel->size();
        QVERIFY(dragBy(global(QPointF(150, 100)), QPoint(-40, 30)));
        QTRY_COMPARE(m_panel->pos(), start + QPoint(-40, 30));
        QCOMPARE(m_panel->size(), size);
    }

    void closes()
    {
        QVERIFY(clickAt(buttonCentre(m_card->closeButton())));
        QTRY_VERIFY(m_controller->panels().isEmpty());
        QTRY_VERIFY(!m_panel);
    }

    void cleanupTestCase() { m_controller.reset(); }
};

QTEST_MAIN(TestX11PinnedCards)
#include "tst_x11_pinned_cards.moc"
