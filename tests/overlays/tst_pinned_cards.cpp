/*
 * Tests pinned translation cards. PinnedResultPanelController keeps up to ten cards, evicts the
 * oldest and closes cards by id. Each PinnedTranslationCardView opens at its snapshot frame, flips
 * between source and translation on a click, scales in resize mode, stays opaque, and draws its
 * symbols to suit the capture's brightness. The helpers build snapshots, list the open cards by
 * source text and scan images for light or dark pixels. The fake screens, display server and
 * pasteboard are fixture members shared by every test, so a test that sets m_screens.mouse or
 * m_display.compositor sets it before use.
 */
#include "overlays/FloatingPanel.h"
#include "overlays/PinnedResultPanelController.h"
#include "overlays/PinnedTranslationCardView.h"

#include "support/Fakes.h"
#include "support/PaintCounting.h"

#include <QPointer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The translated text always differs from the source (the name plus a suffix), so a click can
// flip; the default frame is 260 by 120 at (100, 100).
PinnedTranslationSnapshot snapshot(const QString &name, QRectF frame = QRectF(100, 100, 260, 120))
{
    PinnedTranslationSnapshot s;
    s.sourceText = name;
    s.translatedText = name + u" 译文"_s;
    s.frame = frame;
    return s;
}

// Two segments in unit coordinates of the card, one in the upper and one in the lower part of the
// frame.
QList<OverlayTextSegment> twoLines()
{
    return {OverlayTextSegment(u"first"_s, QRectF(0.05, 0.1, 0.8, 0.3)),
            OverlayTextSegment(u"second"_s, QRectF(0.05, 0.6, 0.8, 0.3))};
}

// Lists the source texts in the controller's panel order, so comparisons check the order of the
// cards as well as which are open.
QStringList openCards(const PinnedResultPanelController &controller)
{
    QStringList names;
    for (const PinnedPanelEntry &entry : controller.panels())
        names.append(controller.cardView(entry.id)->snapshot().sourceText);
    return names;
}

// Inclusive at both ends: names(2, 12) gives eleven names, card 2 through card 12.
QStringList names(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out.append(u"card %1"_s.arg(i));
    return out;
}

// Whether the image holds a pixel with every channel above `min` (or, when negative, below -min).
bool hasPixel(const QImage &image, int min)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int lo = std::min({c.red(), c.green(), c.blue()});
            const int hi = std::max({c.red(), c.green(), c.blue()});
            // A positive min asks for a light pixel, with every channel above min. A negative one
            // asks for a dark pixel, with every channel below -min, so -30 accepts only channels 0
            // to 29.
            if ((min >= 0 && lo > min) || (min < 0 && hi < -min))
                return true;
        }
    }
    return false;
}

} // namespace

class TestPinnedCards : public QObject
{
    Q_OBJECT

    FakeScreens m_screens;
    // Controllers and cards take these by reference and read the mouse position and the compositor
    // state from them.
    FakeDisplayServer m_display;
    FakePasteboard m_pasteboard;

private Q_SLOTS:

    void evictsTheOldestAndClosesById()
    {
        PinnedResultPanelController controller(m_screens, m_display);
        // Ten cards fit without eviction, and all ten stay visible.
        for (int i = 1; i <= 10; ++i)
            controller.present(snapshot(u"card %1"_s.arg(i)));
        QCOMPARE(openCards(controller), names(1, 10));
        for (const PinnedPanelEntry &entry : controller.panels())
            QVERIFY(entry.panel->isVisible());

        // Closing one removes exactly that card; the others keep their order.
        const QUuid third = controller.panels().at(2).id;
        controller.close(third);
        QCOMPARE(openCards(controller).size(), 9);
        // Closing an id that is already closed, or one never issued, changes nothing.
        controller.close(third);
        controller.close(QUuid::createUuid());
        QCOMPARE(openCards(controller).size(), 9);

        // Back to ten open cards, so the next present is the one that evicts.
        controller.present(snapshot(u"card 11"_s));
        QCOMPARE(controller.panels().size(), 10);

        // The first panel holds card 1, the oldest; a QPointer shows when it is destroyed.
        QPointer<FloatingPanel> oldest = controller.panels().first().panel;
        controller.present(snapshot(u"card 12"_s));
        QStringList expected = names(2, 12);
        expected.removeOne(u"card 3"_s);
        // Card 12 evicted card 1, so the list is cards 2 to 12 without card 3, which was closed
        // earlier.
        QCOMPARE(openCards(controller), expected);
        // The evicted panel is hidden at once but destroyed later, so QTRY_VERIFY waits for its
        // release.
        QVERIFY(oldest && oldest->isHidden());
        QTRY_VERIFY(!oldest); // released

        controller.present(snapshot(u"card 13"_s));
        // Card 13 evicts card 2, the oldest left; with card 3 gone the list is cards 4 to 13.
        expected = names(4, 13);
        QCOMPARE(openCards(controller), expected);
    }

    void closeButtonClosesItsCard()
    {
        PinnedResultPanelController controller(m_screens, m_display);
        controller.present(snapshot(u"a"_s));
        controller.present(snapshot(u"b"_s));
        PinnedTranslationCardView *card = controller.cardView(controller.panels().first().id);
        QPointer<FloatingPanel> panel = controller.panels().first().panel;
        // Unlike the resize-mode button, the close button has no tool tip.
        QVERIFY(card->closeButton()->toolTip().isEmpty());
        // Clicking the first card's close button removes only that card, which leaves b.
        QTest::mouseClick(card->closeButton(), Qt::LeftButton);
        QCOMPARE(openCards(controller), QStringList{u"b"_s});
        QTRY_VERIFY(!panel);
    }

    void cardOpensAtTheSnapshotFrame()
    {
        PinnedResultPanelController controller(m_screens, m_display);
        controller.present(snapshot(u"a"_s, QRectF(120, 140, 300, 90)));
        const PinnedPanelEntry entry = controller.panels().first();
        // A pinned card sits at the floating level, can be dragged by its background, and keeps
        // the snapshot's frame unchanged.
        QCOMPARE(entry.panel->level(), FloatingPanel::Level::floating);
        QVERIFY(entry.panel->isMovableByWindowBackground());
        QCOMPARE(entry.panel->frameRect(), QRectF(120, 140, 300, 90));
        PinnedTranslationCardView *card = controller.cardView(entry.id);
        QCOMPARE(card->size(), QSize(300, 90));
        // Buttons are 18 pixels square, 6 pixels in from the top and right edges: the close button
        // starts at x = 300 - 6 - 18 = 276, and the resize-mode button one button and one gap
        // further left, at 252.
        QCOMPARE(card->closeButton()->geometry(), QRect(300 - 6 - 18, 6, 18, 18));
        QCOMPARE(card->resizeModeButton()->geometry(), QRect(300 - 6 - 18 - 6 - 18, 6, 18, 18));
    }

    // An open card with nothing happening paints nothing; a flip paints it again.
    void idleCardPaintsNothingUntilFlipped()
    {
        PinnedResultPanelController controller(m_screens, m_display);
        controller.present(snapshot(u"a"_s, QRectF(120, 140, 300, 90)));
        const PinnedPanelEntry entry = controller.panels().first();
        PinnedTranslationCardView *card = controller.cardView(entry.id);
        // Counting starts only once the panel is exposed, so the first paint does not count
        // against the idle check.
        QVERIFY(QTest::qWaitForWindowExposed(entry.panel));
        PaintCounter counter;
        counter.watch({entry.panel, card, card->resizeModeButton(), card->closeButton()});
        Metronome metronome;
        QVERIFY(metronome.restsWhileBeating(counter));

        // A click in the middle flips the card, which must repaint within ten seconds and then
        // come to rest again.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
        QVERIFY(!card->showsTranslation());
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 10000);
        QVERIFY(metronome.restsWhileBeating(counter));
    }

    void clickFlips_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translated");
        QTest::addColumn<bool>("startsWithTranslation");
        QTest::addColumn<bool>("resizeMode");
        QTest::addColumn<bool>("flips");
        QTest::newRow("translation to source") << u"hello"_s << u"你好"_s << true << false << true;
        QTest::newRow("starts on the source") << u"hello"_s << u"你好"_s << false << false << true;
        // Identical texts leave nothing to flip to, so the click keeps the side.
        QTest::newRow("same texts never flip") << u"OK"_s << u"OK"_s << true << false << false;
        // In resize mode a click on the card does not flip it.
        QTest::newRow("not in resize mode") << u"hello"_s << u"你好"_s << true << true << false;
    }
    void clickFlips()
    {
        QFETCH(QString, source);
        QFETCH(QString, translated);
        QFETCH(bool, startsWithTranslation);
        QFETCH(bool, resizeMode);
        QFETCH(bool, flips);
        PinnedTranslationSnapshot s = snapshot(source);
        s.translatedText = translated;
        s.startsWithTranslation = startsWithTranslation;
        // A card built on its own, without a controller or panel; the third argument is left
        // empty.
        PinnedTranslationCardView card(s, m_screens, {});
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.showsTranslation(), startsWithTranslation);
        // The text the card lays out matches the side it starts on.
        QCOMPARE(ResultTextLayout::displayText(card.textInputs()),
                 startsWithTranslation ? translated : source);
        if (resizeMode)
            QTest::mouseClick(card.resizeModeButton(), Qt::LeftButton);
        QCOMPARE(card.resizeMode(), resizeMode);

        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() / 2, card.height() / 2));
        QCOMPARE(card.showsTranslation(), flips ? !startsWithTranslation : startsWithTranslation);
        QCOMPARE(ResultTextLayout::displayText(card.textInputs()),
                 card.showsTranslation() ? translated : source);
        // Flipping a pinned card copies nothing to the pasteboard.
        QVERIFY(m_pasteboard.copies.isEmpty());
    }

    void resizeModeButtonAndHandles()
    {
        PinnedTranslationCardView card(snapshot(u"a"_s, QRectF(0, 0, 200, 100)), m_screens, {});
        card.show();
        QPointer<CircleSymbolButton> button = card.resizeModeButton();
        QCOMPARE(button->symbol(), u"arrow.up.left.and.arrow.down.right"_s);
        QCOMPARE(button->toolTip(), u"进入缩放模式"_s);
        QCOMPARE(card.closeButton()->symbol(), u"xmark"_s);
        // Outside resize mode, no point counts as a handle.
        QVERIFY(!card.handleAt(QPointF(3, 3)));

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(card.resizeMode());
        QCOMPARE(button->symbol(), u"checkmark"_s);
        QCOMPARE(button->toolTip(), u"完成缩放"_s);
        // On a 200 by 100 card in resize mode, a point near each corner hits that corner's handle:
        // (3, 3) top left, (206, 12) top right, (3, 84) bottom left and (190, 90) bottom right.
        QCOMPARE(card.handleAt(QPointF(3, 3)), std::optional(PinnedResizeHandle::topLeft));
        QCOMPARE(card.handleAt(QPointF(197 + 9, 3 + 9)), std::optional(PinnedResizeHandle::topRight));
        QCOMPARE(card.handleAt(QPointF(3, 97 - 13)), std::optional(PinnedResizeHandle::bottomLeft));
        QCOMPARE(card.handleAt(QPointF(190, 90)), std::optional(PinnedResizeHandle::bottomRight));
        // (3, 82) is 15 above the y = 97 line and misses, while (3, 84), 13 above it, hits bottom
        // left; the centre hits nothing.
        QVERIFY(!card.handleAt(QPointF(3, 97 - 15)));
        QVERIFY(!card.handleAt(QPointF(100, 50)));

        // Leaving resize mode keeps the scales.
        m_screens.mouse = QPointF(500, 500);
        // The drag runs from (500, 500) to (540, 500): 40 pixels on the 200-wide card give a width
        // scale of 1.2 and a size of 240 by 100.
        card.resizeDragChanged(PinnedResizeHandle::bottomRight);
        m_screens.mouse = QPointF(540, 500);
        card.resizeDragChanged(PinnedResizeHandle::bottomRight);
        card.resizeDragEnded();
        QCOMPARE(card.widthScale(), 1.2);
        QCOMPARE(card.size(), QSize(240, 100));
        // Leaving resize mode restores the button's symbol but keeps the width scale at 1.2.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!card.resizeMode());
        QCOMPARE(button->symbol(), u"arrow.up.left.and.arrow.down.right"_s);
        QCOMPARE(card.widthScale(), 1.2);
    }

    void scalingKeepsTheLayoutChoice_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("positioned");
        QTest::newRow("180 wide: positioned") << 180.0 << true;
        QTest::newRow("170 wide: compact") << 170.0 << false;
    }
    void scalingKeepsTheLayoutChoice()
    {
        QFETCH(double, width);
        QFETCH(bool, positioned);
        PinnedTranslationSnapshot s = snapshot(u"a"_s, QRectF(0, 0, width, 80));
        s.sourceSegments = twoLines();
        s.translatedSegments = twoLines();
        s.isExpanded = true; // a card never honours it
        PinnedTranslationCardView card(s, m_screens, {});
        QCOMPARE(card.usesPositionedLayout(), positioned);
        // Drags far out in each direction stop at the scale limits, 1.8 at most and 0.65 at least;
        // at either limit the layout chosen at the original width stays.
        for (const QPointF &to : {QPointF(2000, -1000), QPointF(-1000, 2000)}) {
            m_screens.mouse = QPointF(500, 500);
            card.resizeDragChanged(PinnedResizeHandle::bottomRight);
            m_screens.mouse = to;
            card.resizeDragChanged(PinnedResizeHandle::bottomRight);
            card.resizeDragEnded();
            QVERIFY(card.widthScale() == 1.8 || card.widthScale() == 0.65);
            QCOMPARE(card.usesPositionedLayout(), positioned);
            // The text is laid out in the scaled card frame, while positionedTestWidth keeps the
            // unscaled width the layout was chosen from.
            QCOMPARE(card.textInputs().layoutSize, card.cardFrame().size());
            QCOMPARE(card.textInputs().positionedTestWidth, width);
            QVERIFY(!card.textInputs().isExpanded);
        }
    }

    // Nothing beneath a card shows through it, with a compositor or without, when it opens,
    // while it is resized, and when a compositor starts or stops meanwhile; painting asks the
    // display nothing.
    void cardIsOpaque_data()
    {
        QTest::addColumn<bool>("atOpen");
        QTest::newRow("opens without a compositor") << false;
        QTest::newRow("opens with one") << true;
    }
    void cardIsOpaque()
    {
        QFETCH(bool, atOpen);
        // The compositor is set before the card opens and the check count is zeroed, so any query
        // made while painting shows at the end.
        m_display.compositor = atOpen;
        m_display.compositorChecks = 0;
        PinnedResultPanelController controller(m_screens, m_display);
        controller.present(snapshot(u"a"_s, QRectF(120, 140, 300, 90)));
        const PinnedPanelEntry entry = controller.panels().first();
        PinnedTranslationCardView *card = controller.cardView(entry.id);
        QVERIFY(QTest::qWaitForWindowExposed(entry.panel));
        // What the card itself paints, below the text and away from the corner handles.
        const auto baseAlpha = [card] {
            // Rendering into a transparent image means any alpha under 255 at the sample point, 3
            // pixels above the bottom edge, lets what lies beneath show through.
            QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            card->render(&image, QPoint(), QRegion(), {});
            return image.pixelColor(card->width() / 2, card->height() - 3).alpha();
        };
        QCOMPARE(baseAlpha(), 255);

        card->toggleResizeMode();
        // Four drag steps 20 pixels apart pass the card through several sizes, and each repaint
        // must stay fully opaque.
        for (const double x : {500.0, 520.0, 540.0, 560.0}) {
            m_screens.mouse = QPointF(x, 500);
            card->resizeDragChanged(PinnedResizeHandle::bottomRight);
            card->repaint();
            QCOMPARE(baseAlpha(), 255);
        }
        card->resizeDragEnded();
        card->toggleResizeMode();

        // Turning the compositor either way after the card opens leaves it opaque, and the check
        // count stays at zero.
        m_display.setCompositor(!atOpen);
        QCOMPARE(baseAlpha(), 255);
        m_display.setCompositor(atOpen);
        QCOMPARE(baseAlpha(), 255);
        QCOMPARE(m_display.compositorChecks, 0);
        // Restores the shared fake's default for the tests that follow.
        m_display.compositor = false;
    }

    void symbolsFollowTheCapturesBrightness()
    {
        // Light text wants white strokes, a pixel with every channel above 225; dark text wants
        // black strokes, a pixel with every channel below 30.
        for (bool light : {true, false}) {
            PinnedTranslationSnapshot s = snapshot(u"a"_s);
            s.prefersLightText = light;
            PinnedTranslationCardView card(s, m_screens, {});
            const QImage image = card.closeButton()->grab().toImage();
            // White strokes on a dark circle, or black strokes on a light one.
            QVERIFY2(hasPixel(image, light ? 225 : -30), light ? "white symbol" : "black symbol");
        }
    }
};

QTEST_MAIN(TestPinnedCards)
#include "tst_pinned_cards.moc"
