// Cutting a screen picture into bands of text, and preparing a band for the engine.
#include "support/TextFixtures.h"

#include "platform/TextBands.h"

#include <QPainter>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QImage gray(const QImage &image)
{
    return image.convertToFormat(QImage::Format_Grayscale8);
}

TextFixtures::Row row(const QString &text, int pixelSize, QColor foreground = QColor(0x10, 0x10, 0x10),
                      QColor band = QColor())
{
    TextFixtures::Row r;
    r.cells = {text};
    r.pixelSize = pixelSize;
    r.foreground = foreground;
    r.band = band;
    return r;
}

} // namespace

class TestTextBands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bandsFollowTheRows_data();
    void bandsFollowTheRows();
    void ruleIsNoText();
    void bandsHoldOnlyTheirOwnPixels();
    void buttonsCoveringMostOfThePicture_data();
    void buttonsCoveringMostOfThePicture();
    void preparedBandIsDarkOnWhite_data();
    void preparedBandIsDarkOnWhite();
    void boxesMapBackToThePicture();
};

void TestTextBands::bandsFollowTheRows_data()
{
    QTest::addColumn<TextFixtures::Scene>("scene");
    QTest::addColumn<QList<int>>("pixelSizes");

    TextFixtures::Scene one;
    one.rows = {row(u"文件已保存到桌面"_s, 18)};
    QTest::newRow("one line") << one << QList<int>{18};

    // The failure this cutting exists for: large Chinese on a dark band above English.
    TextFixtures::Scene banner;
    banner.rows = {row(u"网络连接已断开"_s, 28, Qt::white, QColor(0x20, 0x24, 0x2c)),
                   row(u"Your changes have been saved."_s, 14), row(u"Press Escape to cancel"_s, 14)};
    QTest::newRow("dark title band over small lines") << banner << QList<int>{28, 14, 14};

    // The dots of i and j stand apart from the rest of a line without ascenders.
    TextFixtures::Scene dots;
    dots.rows = {row(u"mini rain"_s, 24), row(u"一二三"_s, 20)};
    QTest::newRow("dots and strokes stay with their line") << dots << QList<int>{24, 20};

    // A popup menu: its frame runs past every row, and one row is highlighted.
    TextFixtures::Scene menu;
    menu.frame = QColor(0xc8, 0xc8, 0xc8);
    menu.rows = {row(u"显示"_s, 14), row(u"此名称已被使用"_s, 14),
                 row(u"鸣谢"_s, 14, Qt::white, QColor(0x35, 0x84, 0xe4)), row(u"连接到服务器"_s, 14),
                 row(u"高级"_s, 14)};
    QTest::newRow("a framed menu with a highlighted row") << menu << QList<int>{14, 14, 14, 14, 14};

    QTest::newRow("nothing") << TextFixtures::Scene{} << QList<int>{};
}

void TestTextBands::bandsFollowTheRows()
{
    QFETCH(TextFixtures::Scene, scene);
    QFETCH(QList<int>, pixelSizes);
    if (scene.rows.isEmpty())
        scene.size = QSize(300, 100);
    const QImage picture = gray(TextFixtures::render(scene));

    const QList<TextBands::Band> bands = TextBands::find(picture);
    QCOMPARE(bands.size(), pixelSizes.size());
    for (qsizetype i = 0; i < bands.size(); ++i) {
        // The ink of a line is about as tall as its type.
        QVERIFY2(bands[i].glyphHeight > pixelSizes[i] / 2 && bands[i].glyphHeight <= pixelSizes[i] + 4,
                 qPrintable(u"band %1: %2 rows"_s.arg(i).arg(bands[i].glyphHeight)));
        QVERIFY(picture.rect().contains(bands[i].area));
        if (i > 0)
            QVERIFY(bands[i].area.top() >= bands[i - 1].area.bottom());
    }
}

void TestTextBands::ruleIsNoText()
{
    QImage picture(400, 80, QImage::Format_Grayscale8);
    picture.fill(255);
    QPainter painter(&picture);
    painter.fillRect(QRect(10, 40, 380, 2), Qt::black);
    painter.end();
    QVERIFY(TextBands::find(picture).isEmpty());
}

void TestTextBands::bandsHoldOnlyTheirOwnPixels()
{
    // A grid of flat buttons, each with a dark block of an icon in it: regions within
    // regions, each read apart. Each region once made a copy of the whole picture, and each
    // band kept one.
    QImage picture(1200, 600, QImage::Format_Grayscale8);
    picture.fill(0xf2);
    QPainter painter(&picture);
    QFont font(TextFixtures::fontFamily());
    font.setPixelSize(13);
    painter.setFont(font);
    constexpr int columns = 8;
    constexpr int rows = 12;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QRect button(column * 150 + 8, row * 50 + 10, 112, 30);
            painter.fillRect(button, QColor(0xc4, 0xc4, 0xc4));
            painter.fillRect(QRect(button.left() + 6, button.center().y() - 6, 18, 12),
                             QColor(0x30, 0x30, 0x30));
            painter.setPen(QColor(0x10, 0x10, 0x10));
            painter.drawText(button.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, u"Export"_s);
        }
    }
    painter.end();

    const QList<TextBands::Band> bands = TextBands::find(picture);
    QCOMPARE(bands.size(), columns * rows);
    qsizetype bytes = 0;
    for (const TextBands::Band &band : bands) {
        QCOMPARE(band.picture.size(), band.area.size());
        bytes += band.picture.sizeInBytes();
        // Each band is a button's word alone, its icon painted over with the button's grey.
        QVERIFY2(band.area.left() % 150 >= 30 && band.area.right() % 150 < 120,
                 qPrintable(u"%1, %2"_s.arg(band.area.left()).arg(band.area.right())));
        QCOMPARE(band.picture.pixel(0, 0), picture.pixel(band.area.topLeft()));
    }
    QVERIFY2(bytes < picture.sizeInBytes(), qPrintable(QString::number(bytes)));
}

void TestTextBands::buttonsCoveringMostOfThePicture_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("gap");
    QTest::newRow("three buttons, wide gaps") << QStringList{u"Open"_s, u"Save"_s, u"Copy"_s} << 16;
    QTest::newRow("three buttons, narrow gaps") << QStringList{u"打开"_s, u"保存"_s, u"复制"_s} << 4;
    QTest::newRow("one button") << QStringList{u"Export"_s} << 8;
}

void TestTextBands::buttonsCoveringMostOfThePicture()
{
    // The buttons' grey is the picture's commonest, the window's between them was taken for
    // the text: one band over the whole row, its ink the gaps, and no word read.
    QFETCH(QStringList, words);
    QFETCH(int, gap);
    QList<QRect> buttons;
    const QImage picture = gray(TextFixtures::toolbar(words, gap, 13, &buttons));

    const QList<TextBands::Band> bands = TextBands::find(picture);
    QCOMPARE(bands.size(), words.size());
    for (const TextBands::Band &band : bands) {
        QVERIFY2(band.glyphHeight <= 13 + 4, qPrintable(QString::number(band.glyphHeight)));
        // The band is a button's word, read against the button's grey.
        QVERIFY(std::any_of(buttons.cbegin(), buttons.cend(),
                            [&band](const QRect &button) { return button.contains(band.area); }));
        QCOMPARE(band.ground, 0xc4);
    }
}

void TestTextBands::preparedBandIsDarkOnWhite_data()
{
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("enlarged");
    QTest::newRow("black on white, small") << QColor(Qt::white) << QColor(Qt::black) << 12 << true;
    QTest::newRow("white on dark, large")
        << QColor(0x1e, 0x1e, 0x22) << QColor(0xf0, 0xf0, 0xf0) << 40 << false;
    QTest::newRow("white on blue selection") << QColor(0x38, 0x75, 0xd7) << QColor(Qt::white) << 16 << true;
    QTest::newRow("pale grey placeholder")
        << QColor(0xf5, 0xf5, 0xf5) << QColor(0x8a, 0x8a, 0x8a) << 14 << true;
}

void TestTextBands::preparedBandIsDarkOnWhite()
{
    QFETCH(QColor, ground);
    QFETCH(QColor, ink);
    QFETCH(int, pixelSize);
    QFETCH(bool, enlarged);
    TextFixtures::Scene scene;
    scene.ground = ground;
    scene.rows = {row(u"设置已更新 Settings"_s, pixelSize, ink)};
    const QImage picture = gray(TextFixtures::render(scene));
    const QList<TextBands::Band> bands = TextBands::find(picture);
    QCOMPARE(bands.size(), 1);

    const TextBands::Prepared prepared = TextBands::prepare(bands.first());
    QCOMPARE(prepared.image.format(), QImage::Format_Grayscale8);
    QCOMPARE(prepared.scale > 1.0, enlarged);
    // The ground and the margin are white, the strokes reach black (enlarging may soften
    // the darkest pixel by a shade).
    QCOMPARE(qGray(prepared.image.pixel(0, 0)), 255);
    QCOMPARE(qGray(prepared.image.pixel(prepared.margin, prepared.margin)), 255);
    int darkest = 255;
    for (int y = 0; y < prepared.image.height(); ++y) {
        const uchar *line = prepared.image.constScanLine(y);
        for (int x = 0; x < prepared.image.width(); ++x)
            darkest = std::min(darkest, int(line[x]));
    }
    QVERIFY2(darkest <= 8, qPrintable(QString::number(darkest)));
}

void TestTextBands::boxesMapBackToThePicture()
{
    TextBands::Prepared prepared;
    prepared.scale = 2.5;
    prepared.margin = 10;
    prepared.origin = QPoint(40, 100);
    QCOMPARE(prepared.toPicture(QRect(10, 10, 50, 25)), QRectF(40, 100, 20, 10));
    QCOMPARE(prepared.toPicture(QRect(35, 60, 5, 5)), QRectF(50, 120, 2, 2));
}

QTEST_MAIN(TestTextBands)
#include "tst_text_bands.moc"
