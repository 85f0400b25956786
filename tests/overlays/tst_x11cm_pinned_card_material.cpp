// A pinned card under a compositing window manager (xfwm4, compositor on), which shows what
// lies beneath a translucent window without blurring it: the card is pinned right over the
// lines it translates, so nothing of them may show through it, where it opens and where it
// is moved. Seen on the screen as the compositor draws it: the card over sharp lines against
// the same card over a plain page.
#include "support/TextFixtures.h"

#include "overlays/FloatingPanel.h"
#include "overlays/PinnedResultPanelController.h"
#include "platform/DisplayServer.h"
#include "platform/ScreenGeometry.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Another program's page: sharp black lines on white, or the same page blank.
class Page : public QLabel
{
public:
    Page()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setFixedSize(900, 500);
        move(100, 100);
    }
    void showLines(bool lines)
    {
        TextFixtures::Style style;
        style.pixelSize = 30;
        style.margin = 20;
        QStringList text;
        for (int i = 0; i < 9; ++i)
            text.append(lines ? u"Pinned results stay on the screen %1"_s.arg(i) : QString());
        QImage page = TextFixtures::render(text, style, size());
        if (!lines)
            page.fill(Qt::white);
        setPixmap(QPixmap::fromImage(page));
    }
};

QImage screenAt(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels whose grey differs by more than a faint shade between the two pictures.
int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 12)
                ++count;
        }
    }
    return count;
}

// Some of the page's lines are on screen in `area` (dark pixels of the text).
bool showsInk(const QRect &area)
{
    const QImage shot = screenAt(area);
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) < 80)
                return true;
        }
    }
    return false;
}

} // namespace

class TestX11cmPinnedCardMaterial : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingBeneathShowsThroughTheCard_data()
    {
        QTest::addColumn<bool>("lightText");
        QTest::newRow("light card, dark text") << false;
        QTest::newRow("dark card, light text") << true;
    }
    void nothingBeneathShowsThroughTheCard()
    {
        QFETCH(bool, lightText);
        X11DisplayServer display;
        QTRY_VERIFY2_WITH_TIMEOUT(display.compositorRunning(), "no compositing manager runs", 10000);
        const QtScreenProvider screens;

        Page page;
        page.showLines(true);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        PinnedResultPanelController cards(screens, display);
        PinnedTranslationSnapshot card;
        card.sourceText = u"Pinned results stay on the screen"_s;
        card.translatedText = u"固定的结果留在屏幕上"_s;
        card.prefersLightText = lightText;
        card.frame = QtScreenProvider::toGlobal(QRectF(160, 140, 420, 160));
        cards.present(card);
        QCOMPARE(cards.panels().size(), 1);
        FloatingPanel *panel = cards.panels().first().panel;
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        // Where the card opens, then moved elsewhere over the page.
        for (const QPoint &to : {QPoint(160, 140), QPoint(470, 380)}) {
            panel->move(to);
            QTRY_COMPARE(panel->geometry().topLeft(), to);
            // The page's lines beside the card are on screen, so they are beneath it too.
            const QRect beside(page.geometry().left(), to.y(), to.x() - page.geometry().left(), 160);
            QTRY_VERIFY(showsInk(beside));
            // Inside its edge, clear of the compositor's shadow.
            const QRect inside = panel->geometry().adjusted(3, 3, -3, -3);
            QTest::qWait(300);
            const QImage overLines = screenAt(inside);

            page.showLines(false);
            QTRY_VERIFY(!showsInk(beside));
            QTest::qWait(300);
            const QImage overBlank = screenAt(inside);
            page.showLines(true);

            const int differing = differingPixels(overLines, overBlank);
            QVERIFY2(
                differing == 0,
                qPrintable(u"%1 of %2 pixels of the card show the lines beneath at %3,%4"_s.arg(differing)
                               .arg(inside.width() * inside.height())
                               .arg(to.x())
                               .arg(to.y())));
        }
    }
};

QTEST_MAIN(TestX11cmPinnedCardMaterial)
#include "tst_x11cm_pinned_card_material.moc"
