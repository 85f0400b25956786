/*
 * Checks how ResultTextLayout chooses, breaks, sizes, fits and paints a translation result's text.
 * Each test builds a ResultTextInputs from the helpers below. Its host, texts, segments, layout
 * size and flags decide between one compact block and positioned lines. The compact path runs
 * formattedDisplayText, then compactTextStyle, then fitText into the layout frame less
 * layerInsets. layOutTextLayer, TextLayerCache and paintTextLayer are checked against that path
 * and against images painted straight from the inputs. The Chinese breaker counts scalars but
 * breaks only between user-perceived characters, which many rows test.
 */
#include "core/ResultTextLayout.h"

#include "core/TextUnits.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QtTest>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;
using Host = ResultTextInputs::Host;

namespace {

QString ideographs(int n)
{
    // Every character of the pool is one UTF-16 unit, so left, mid and size count ideographs, and
    // n past the pool's size repeats it from the start.
    static const QString pool =
        u"天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜金生丽水"_s;
    QString s;
    // Because the sequence is fixed, ideographs(9).mid(4) carries on the same run after a mark
    // inserted as the 5th character.
    for (int i = 0; i < n; ++i)
        s += pool.at(i % pool.size());
    return s;
}

QList<OverlayTextSegment> lines(int n)
{
    QList<OverlayTextSegment> out;
    // Rects are fractions of the layout frame, 0.4 apart and 0.3 high, so neighbouring segments
    // never overlap.
    for (int i = 0; i < n; ++i)
        out.append(OverlayTextSegment(u"line %1"_s.arg(i), QRectF(0.1, 0.1 + 0.4 * i, 0.8, 0.3)));
    return out;
}

ResultTextInputs inputs(Host host = Host::resultOverlay)
{
    // The 300 test width, with two or more segments, selects the positioned layout, as
    // positionedLayoutChoice shows. Every field not set here keeps its default.
    ResultTextInputs in;
    in.host = host;
    in.layoutSize = QSizeF(300, 120);
    in.positionedTestWidth = 300;
    return in;
}

// A host showing `reply` as its translation in a layout frame of `layout`.
ResultTextInputs replyInputs(const QString &reply, bool pinned, const QSizeF &layout)
{
    ResultTextInputs in = inputs(pinned ? Host::pinnedCard : Host::resultOverlay);
    in.sourceText = u"source"_s;
    in.translatedText = reply;
    in.layoutSize = layout;
    return in;
}

// The compact block's box: the layout frame less the layer's insets.
QSizeF compactContent(const ResultTextInputs &in)
{
    // For an overlay card of 360 × 160 with the 14 and 12 insets that insetsPerHost checks, this
    // gives 332 × 136.
    return QRectF(QPointF(), in.layoutSize).marginsRemoved(ResultTextLayout::layerInsets(in)).size();
}

// `reply` fitted as the compact block of a 360 x 160 card, with the style it was fitted in.
std::pair<ResultTextLayout::FittedText, ResultTextLayout::TextStyle> fittedOnCard(const QString &reply,
                                                                                  bool pinned)
{
    const ResultTextInputs in = replyInputs(reply, pinned, QSizeF(360, 160));
    // The style and the box come from the same inputs as the formatted text; these are the steps
    // compactLayerShowsWhatTheWholeReplyGives checks the layer against.
    const ResultTextLayout::TextStyle style = ResultTextLayout::compactTextStyle(in);
    return {ResultTextLayout::fitText(ResultTextLayout::formattedDisplayText(in), style, compactContent(in)),
            style};
}

// Two fitted blocks alike line by line (QCOMPARE returns from here only; nothing follows it
// in its callers).
void compareFitted(const ResultTextLayout::FittedText &actual, const ResultTextLayout::FittedText &expected)
{
    // Line widths are not compared; everything a painter places is.
    QCOMPARE(actual.fontSize, expected.fontSize);
    QCOMPARE(actual.size, expected.size);
    QCOMPARE(actual.truncated, expected.truncated);
    // The counts are checked first so the loop never reads expected past its end.
    QCOMPARE(actual.lines.size(), expected.lines.size());
    for (qsizetype i = 0; i < actual.lines.size(); ++i) {
        QCOMPARE(actual.lines[i].text, expected.lines[i].text);
        QCOMPARE(actual.lines[i].baseline, expected.lines[i].baseline);
    }
}

// Whether any pixel in the band of rows [top, bottom) is not fully transparent.
bool hasInk(const QImage &image, int top, int bottom, int left = 0, int right = -1)
{
    // A negative right means the band runs to the image's right edge.
    if (right < 0)
        right = image.width();
    // Bounds are clamped to the image, so a band partly outside it scans only the part inside.
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
            // Only alpha above 100 counts as ink, so faint edge pixels do not.
            if (qAlpha(image.pixel(x, y)) > 100)
                return true;
        }
    }
    return false;
}

} // namespace

class TestResultTextLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chineseBreaks_data()
    {
        // Widths map to a line length in scalars: 160 or less gives 8, 200 gives 10, 240 gives 12,
        // and 360 or more gives 18. A line filled exactly still ends in a line feed, as 20
        // ideographs at 200 do.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("expected");

        const QString a = ideographs(25);
        QTest::newRow("200: 25 ideographs")
            << a << 200.0 << a.left(10) + u'\n' + a.mid(10, 10) + u'\n' + a.mid(20);
        QTest::newRow("200: 20 ideographs end in a break")
            << ideographs(20) << 200.0 << ideographs(20).left(10) + u'\n' + ideographs(20).mid(10) + u'\n';
        // A mark ends its line early only when it comes late in it. At 10 a line, a 5th comma
        // stays and a 7th ends the line. At 8 a line, a 6th full stop ends it and a 5th mark does
        // not.
        const QString comma5 = ideographs(4) + u"，"_s + ideographs(9).mid(4);
        QTest::newRow("200: comma as 5th scalar") << comma5 << 200.0 << comma5 + u'\n';
        const QString comma7 = ideographs(6) + u"，"_s + ideographs(9).mid(6);
        QTest::newRow("200: comma as 7th scalar")
            << comma7 << 200.0 << ideographs(6) + u"，\n"_s + ideographs(9).mid(6);
        const QString stop6 = ideographs(5) + u"。"_s + ideographs(7).mid(5);
        QTest::newRow("100: full stop as 6th")
            << stop6 << 100.0 << ideographs(5) + u"。\n"_s + ideographs(7).mid(5);
        QTest::newRow("160: line length 8")
            << ideographs(9) << 160.0 << ideographs(8) + u'\n' + ideographs(9).mid(8);
        const QString comma5at160 = ideographs(4) + u"、"_s + ideographs(8).mid(4);
        QTest::newRow("160: mark as 5th scalar")
            << comma5at160 << 160.0
            << ideographs(4) + u"、"_s + ideographs(7).mid(4) + u'\n' + ideographs(8).mid(7);
        // At 12 a line, a mark 9th ends the line and one 8th does not; at 18 a line, a colon 15th
        // does.
        const QString q8 = ideographs(8) + u"？"_s + ideographs(10).mid(8);
        QTest::newRow("240: question mark as 9th")
            << q8 << 240.0 << ideographs(8) + u"？\n"_s + ideographs(10).mid(8);
        const QString q8b = ideographs(7) + u"？"_s + ideographs(13).mid(7);
        QTest::newRow("240: mark as 8th is no break") << q8b << 240.0 << q8b.left(12) + u'\n' + q8b.mid(12);
        const QString colon15 = ideographs(14) + u"："_s + ideographs(16).mid(14);
        QTest::newRow("360: colon as 15th")
            << colon15 << 360.0 << ideographs(14) + u"：\n"_s + ideographs(16).mid(14);
        QTest::newRow("360: line length 18")
            << ideographs(19) << 360.0 << ideographs(18) + u'\n' + ideographs(19).mid(18);
        // Widths beyond 360 add nothing: 1000 still gives 18 a line.
        QTest::newRow("1000: still 18")
            << ideographs(19) << 1000.0 << ideographs(18) + u'\n' + ideographs(19).mid(18);
        // A line feed the text already holds, where a break falls due, is kept once and not
        // doubled.
        QTest::newRow("a line feed after a break collapses") << ideographs(8) + u"\n"_s
                + ideographs(9).mid(8) << 100.0 << ideographs(8) + u'\n' + ideographs(9).mid(8);
        // Nine astral ideographs take 18 UTF-16 units. Eight scalars fill a line at 100, so the
        // break comes after unit 16.
        const QString astral = QString::fromUcs4(U"\U00020000").repeated(9);
        QTest::newRow("a surrogate pair is one scalar")
            << astral << 100.0 << astral.left(16) + u'\n' + astral.mid(16);

        // Counted in scalars, broken only between user-perceived characters: a break that
        // falls due inside one comes after it (200 pt: 10 scalars a line).
        const QString accented = u"e\u0301"_s;
        // The accent is the 11th scalar, right after the 10th that fills the line, so the break
        // moves past it.
        QTest::newRow("a combining mark stays with its letter") << ideographs(9) + accented
                + ideographs(3) << 200.0 << ideographs(9) + accented + u'\n' + ideographs(3);
        const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
        // Scalars 9 to 13 make up the family, and the 10th is the first joiner, so the break
        // follows the whole sequence.
        QTest::newRow("an emoji sequence joined by ZWJ stays whole") << ideographs(8) + family
                + ideographs(4) << 200.0 << ideographs(8) + family + u'\n' + ideographs(4);
        const QString china = u"\U0001F1E8\U0001F1F3"_s, usa = u"\U0001F1FA\U0001F1F8"_s;
        // The first regional indicator is the 10th scalar, and its partner follows it onto the
        // same line.
        QTest::newRow("a flag's two letters stay together") << ideographs(9) + china + ideographs(3) << 200.0
                                                            << ideographs(9) + china + u'\n' + ideographs(3);
        // Here the flags are scalars 9–10 and 11–12, so the due break falls exactly between them.
        QTest::newRow("two flags part between them") << ideographs(8) + china + usa + ideographs(3) << 200.0
                                                     << ideographs(8) + china + u'\n' + usa + ideographs(3);
        const QString jamo = u"\u1100\u1161\u11A8"_s; // 각 written as three jamo
        // The first jamo is the 10th scalar, and the other two stay with it.
        QTest::newRow("Hangul jamo stay one syllable")
            << ideographs(9) + jamo + ideographs(2) << 200.0 << ideographs(9) + jamo + u'\n' + ideographs(2);
        // Precomposed syllables are one scalar each, so 국 as the 10th ends the line like an
        // ideograph.
        QTest::newRow("Hangul syllables and Han break by scalar")
            << ideographs(8) + u"한국어"_s << 200.0 << ideographs(8) + u"한국\n어"_s;
        // Thirty-one scalars make one character: the line takes it whole, far past 10, then
        // breaks.
        const QString heavy = u"天"_s + QString(30, QChar(0x0301));
        QTest::newRow("a letter under many marks is one character")
            << heavy + ideographs(2) << 200.0 << heavy + u'\n' + ideographs(2);
    }
    void chineseBreaks()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(QString, expected);
        QCOMPARE(ResultTextLayout::optimizedChineseBreaks(text, width), expected);
    }

    void displayTextAndSegments_data()
    {
        // The overlay falls back to the source when there is no translation, and shows "..." when
        // both texts are empty. The pinned card shows nothing on the translation side without a
        // translation, and nothing at all when both texts are empty.
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translated");
        QTest::addColumn<bool>("showsTranslation");
        QTest::addColumn<QString>("expected");

        const int overlay = int(Host::resultOverlay), pinned = int(Host::pinnedCard);
        QTest::newRow("both empty") << overlay << QString() << QString() << true << u"..."_s;
        QTest::newRow("no translation, translation side")
            << overlay << u"src"_s << QString() << true << u"src"_s;
        QTest::newRow("no translation, source side") << overlay << u"src"_s << QString() << false << u"src"_s;
        QTest::newRow("translation side") << overlay << u"src"_s << u"dst"_s << true << u"dst"_s;
        QTest::newRow("source side") << overlay << u"src"_s << u"dst"_s << false << u"src"_s;
        QTest::newRow("pinned: no fallback") << pinned << u"src"_s << QString() << true << QString();
        QTest::newRow("pinned: both empty") << pinned << QString() << QString() << false << QString();
        QTest::newRow("pinned: source side") << pinned << u"src"_s << u"dst"_s << false << u"src"_s;
    }
    void displayTextAndSegments()
    {
        QFETCH(int, host);
        QFETCH(QString, source);
        QFETCH(QString, translated);
        QFETCH(bool, showsTranslation);
        QFETCH(QString, expected);
        ResultTextInputs in = inputs(Host(host));
        in.sourceText = source;
        in.translatedText = translated;
        in.showsTranslation = showsTranslation;
        // The int column is turned back into the host with Host(host) before the inputs are built.
        QCOMPARE(ResultTextLayout::displayText(in), expected);
    }

    void displaySegmentsFollowTheLinesOnly()
    {
        ResultTextInputs in = inputs();
        in.sourceSegments = lines(3);
        in.translatedText = u"whole translation"_s;
        // No translated lines: the source lines show even on the translation side.
        QCOMPARE(ResultTextLayout::displaySegments(in), in.sourceSegments);
        in.translatedSegments = lines(2);
        // Once translated lines exist, the side alone decides which lines show.
        QCOMPARE(ResultTextLayout::displaySegments(in), in.translatedSegments);
        in.showsTranslation = false;
        QCOMPARE(ResultTextLayout::displaySegments(in), in.sourceSegments);
    }

    void positionedLayoutChoice_data()
    {
        // The positioned layout needs at least two segments and a test width of at least 180;
        // 179.5 is not enough. One segment or none never uses it, however wide.
        QTest::addColumn<int>("segments");
        QTest::addColumn<double>("testWidth");
        QTest::addColumn<bool>("positioned");
        QTest::newRow("180 with two lines") << 2 << 180.0 << true;
        QTest::newRow("179.5 with two lines") << 2 << 179.5 << false;
        QTest::newRow("one line, wide") << 1 << 900.0 << false;
        QTest::newRow("no lines") << 0 << 900.0 << false;
        QTest::newRow("five lines") << 5 << 400.0 << true;
    }
    void positionedLayoutChoice()
    {
        QFETCH(int, segments);
        QFETCH(double, testWidth);
        QFETCH(bool, positioned);
        // Both hosts follow the same rule.
        for (Host host : {Host::resultOverlay, Host::pinnedCard}) {
            ResultTextInputs in = inputs(host);
            in.sourceText = u"text"_s;
            in.translatedText = u"translation"_s;
            in.sourceSegments = lines(segments);
            in.positionedTestWidth = testWidth;
            // The layout size never decides the layout (a resized card keeps its choice).
            in.layoutSize = QSizeF(testWidth * 1.8, 200);
            QCOMPARE(ResultTextLayout::usesPositionedLayout(in), positioned);
        }
    }

    void formattingAndAlignment_data()
    {
        // At this 200-pt layout, a Chinese line holds 10 ideographs, so 12 of them gain one line
        // feed. Chinese aligns left. Other text is centred unless it holds a line feed. Kana are
        // not Chinese here, so 16 of them stay unbroken and centred.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("segments");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<bool>("leading");

        const QString c12 = ideographs(12);
        QTest::newRow("Chinese is broken and leading")
            << c12 << 0 << c12.left(10) + u'\n' + c12.mid(10) << true;
        const QString held = ideographs(4) + u'\n' + ideographs(16).mid(4);
        QTest::newRow("Chinese with a line feed is kept") << held << 0 << held << true;
        // Two segments with the test width of 300 select the positioned layout, where no breaks
        // are inserted.
        QTest::newRow("positioned Chinese is not broken") << c12 << 2 << c12 << true;
        QTest::newRow("short Chinese stays one line") << ideographs(3) << 0 << ideographs(3) << true;
        QTest::newRow("Latin is centred") << u"Hello world, a longer line of text"_s << 0
                                          << u"Hello world, a longer line of text"_s << false;
        QTest::newRow("Latin with a line feed is leading") << u"one\ntwo"_s << 0 << u"one\ntwo"_s << true;
        QTest::newRow("kana is not Chinese")
            << u"ひらがなカタカナひらがなカタカナ"_s << 0 << u"ひらがなカタカナひらがなカタカナ"_s << false;
    }
    void formattingAndAlignment()
    {
        QFETCH(QString, text);
        QFETCH(int, segments);
        QFETCH(QString, formatted);
        QFETCH(bool, leading);
        ResultTextInputs in = inputs();
        in.layoutSize = QSizeF(200, 100);
        in.sourceText = u"source"_s;
        in.translatedText = text;
        in.sourceSegments = lines(segments);
        QCOMPARE(ResultTextLayout::formattedDisplayText(in), formatted);
        QCOMPARE(ResultTextLayout::compactTextAlignment(in),
                 leading ? Qt::Alignment(Qt::AlignLeft) : Qt::Alignment(Qt::AlignHCenter));
    }

    void compactFontSize_data()
    {
        // Sizes step down by character count. Expanded: 24 up to 18, 21 up to 42, then 18. Chinese
        // wide: 23 up to 18, then 18. Chinese otherwise: 21 up to 12, 18 up to 28, then 15. Other
        // text wide: 22 up to 18, 17.5 up to 36, then 14. Otherwise: 21 up to 10, then 20.
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<double>("size");

        const int overlay = int(Host::resultOverlay), pinned = int(Host::pinnedCard);
        // A Chinese text that holds a line feed is not re-broken, so its count is exact.
        auto chinese = [](int n) { return ideographs(4) + u'\n' + ideographs(n - 1).mid(4); };
        auto latin = [](int n) { return QString(n, u'a'); };

        QTest::newRow("expanded 18") << overlay << latin(18) << true << false << 24.0;
        QTest::newRow("expanded 19") << overlay << latin(19) << true << false << 21.0;
        QTest::newRow("expanded 42") << overlay << chinese(42) << true << true << 21.0;
        QTest::newRow("expanded 43") << overlay << latin(43) << true << false << 18.0;
        QTest::newRow("Chinese wide 18") << overlay << chinese(18) << false << true << 23.0;
        QTest::newRow("Chinese wide 19") << overlay << chinese(19) << false << true << 18.0;
        QTest::newRow("Chinese 12") << overlay << chinese(12) << false << false << 21.0;
        QTest::newRow("Chinese 13") << overlay << chinese(13) << false << false << 18.0;
        QTest::newRow("Chinese 28") << overlay << chinese(28) << false << false << 18.0;
        QTest::newRow("Chinese 29") << overlay << chinese(29) << false << false << 15.0;
        QTest::newRow("other wide 18") << overlay << latin(18) << false << true << 22.0;
        QTest::newRow("other wide 19") << overlay << latin(19) << false << true << 17.5;
        QTest::newRow("other wide 37") << overlay << latin(37) << false << true << 14.0;
        QTest::newRow("other wide 36") << overlay << latin(36) << false << true << 17.5;
        QTest::newRow("other 10") << overlay << latin(10) << false << false << 21.0;
        QTest::newRow("other 11") << overlay << latin(11) << false << false << 20.0;
        QTest::newRow("other 18") << overlay << latin(18) << false << false << 20.0;
        // Pinned, 18 Latin characters in a narrow frame get 20, the same as on the overlay
        // unexpanded.
        QTest::newRow("pinned ignores expansion") << pinned << latin(18) << true << false << 20.0;
    }
    void compactFontSize()
    {
        QFETCH(int, host);
        QFETCH(QString, text);
        QFETCH(bool, expanded);
        QFETCH(bool, wide);
        QFETCH(double, size);
        ResultTextInputs in = inputs(Host(host));
        in.translatedText = text;
        in.isExpanded = expanded;
        // Wide means H × 2.6 < W; 100 × 2.6 = 260 exactly is not wide.
        in.layoutSize = wide ? QSizeF(360, 138) : QSizeF(260, 100);
        QCOMPARE(ResultTextLayout::displayFontSize(in), size);
    }

    void insertedBreaksCountAsCharacters()
    {
        // A line feed inserted by formatting counts as a character: 18 ideographs become 19. A 200
        // × 150 frame is not wide (150 × 2.6 = 390), so 19 Chinese characters get 18.
        ResultTextInputs in = inputs();
        in.translatedText = ideographs(18);
        in.layoutSize = QSizeF(200, 150);
        QCOMPARE(ResultTextLayout::formattedDisplayText(in), ideographs(10) + u'\n' + ideographs(18).mid(10));
        QCOMPARE(TextUnits::graphemeCount(ResultTextLayout::formattedDisplayText(in)), qsizetype(19));
        QCOMPARE(ResultTextLayout::displayFontSize(in), 18.0);
    }

    void positionedFontSize_data()
    {
        // A positioned line's size follows its rect's height. At height 30 it is 19.8 up to 8
        // characters, 18.8 from 9 to 14 and 17.3 from 15; expanded, it is 21.6 and 19.1. A height
        // of 18 is raised to 12, and sizes stop at 22, or 28 when expanded.
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<double>("size");
        QTest::newRow("5% of 300 raised to 12") << 18.0 << 8 << false << 12.0;
        QTest::newRow("not expanded, 8 chars") << 30.0 << 8 << false << 19.8;
        QTest::newRow("not expanded, 9 chars") << 30.0 << 9 << false << 18.8;
        QTest::newRow("not expanded, 14 chars") << 30.0 << 14 << false << 18.8;
        QTest::newRow("not expanded, 15 chars") << 30.0 << 15 << false << 17.3;
        QTest::newRow("expanded, 8 chars") << 30.0 << 8 << true << 21.6;
        QTest::newRow("expanded, 15 chars") << 30.0 << 15 << true << 19.1;
        QTest::newRow("not expanded, capped at 22") << 50.0 << 3 << false << 22.0;
        QTest::newRow("expanded, capped at 28") << 50.0 << 3 << true << 28.0;
    }
    void positionedFontSize()
    {
        QFETCH(double, height);
        QFETCH(int, characters);
        QFETCH(bool, expanded);
        QFETCH(double, size);
        QCOMPARE(ResultTextLayout::fontSize(QRectF(0, 0, 100, height), ideographs(characters), expanded),
                 size);
    }

    void segmentFramesAndBoxes_data()
    {
        // A rect maps onto the layout with 10 points kept at each side: x is 10 + 0.25 × (400 −
        // 20) = 105 in the first row and 10 + 370 = 380 in the third. Heights grow by a tenth (0.2
        // × 200 = 40 becomes 44), and frames are at least 36 × 18. The box runs from the frame's x
        // to 10 before the right edge: 400 − 105 − 10 = 285.
        QTest::addColumn<QSizeF>("layout");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QRectF>("box");

        QTest::newRow("mapped onto W x H") << QSizeF(400, 200) << QRectF(0.25, 0.5, 0.5, 0.2)
                                           << QRectF(105, 100, 200, 44) << QRectF(105, 100, 285, 44);
        QTest::newRow("minimum width and height") << QSizeF(400, 300) << QRectF(0, 0, 0.05, 0.05)
                                                  << QRectF(10, 8, 36, 18) << QRectF(10, 8, 380, 18);
        // 20 pt before the right edge: W − minX − 10 = 10, so a 32-pt box centred 8 pt in.
        QTest::newRow("20 pt from the edge") << QSizeF(400, 200) << QRectF(370.0 / 380, 0, 0.01, 0.1)
                                             << QRectF(380, 8, 36, 22) << QRectF(372, 8, 32, 22);
        // With 40 points of room, the box keeps the frame's x. When the room falls below 32, the
        // box is 32 wide and starts 8 left of the frame: 372 for a frame at 380, and 382 for one
        // at 390.
        QTest::newRow("50 pt from the edge") << QSizeF(400, 200) << QRectF(340.0 / 380, 0, 0.01, 0.1)
                                             << QRectF(350, 8, 36, 22) << QRectF(350, 8, 40, 22);
        QTest::newRow("past the edge") << QSizeF(400, 200) << QRectF(1, 0, 0.01, 0.1)
                                       << QRectF(390, 8, 36, 22) << QRectF(382, 8, 32, 22);
        // A layout smaller than its margins still yields a minimum-size frame, with its box 8 left
        // of it.
        QTest::newRow("degenerate layout") << QSizeF(10, 10) << QRectF(0.5, 0.5, 0.5, 0.5)
                                           << QRectF(10.5, 8.5, 36, 18) << QRectF(2.5, 8.5, 32, 18);
    }
    void segmentFramesAndBoxes()
    {
        QFETCH(QSizeF, layout);
        QFETCH(QRectF, rect);
        QFETCH(QRectF, frame);
        QFETCH(QRectF, box);
        ResultTextInputs in = inputs();
        in.layoutSize = layout;
        const OverlayTextSegment segment(u"text"_s, rect);
        const QRectF gotFrame = ResultTextLayout::segmentFrame(segment, in);
        const QRectF gotBox = ResultTextLayout::positionedTextBox(segment, in);
        QCOMPARE(gotFrame.x(), frame.x());
        QCOMPARE(gotFrame.y(), frame.y());
        QCOMPARE(gotFrame.width(), frame.width());
        QCOMPARE(gotFrame.height(), frame.height());
        QCOMPARE(gotBox.x(), box.x());
        QCOMPARE(gotBox.y(), box.y());
        QCOMPARE(gotBox.width(), box.width());
        QCOMPARE(gotBox.height(), box.height());
    }

    void segmentLineLimit()
    {
        // Up to 18 characters take one line, and 19 take two.
        QCOMPARE(ResultTextLayout::segmentLineLimit(OverlayTextSegment(ideographs(18), {})), 1);
        QCOMPARE(ResultTextLayout::segmentLineLimit(OverlayTextSegment(ideographs(19), {})), 2);
        // Characters, not UTF-16 units: 18 astral ideographs are still one line.
        QCOMPARE(ResultTextLayout::segmentLineLimit(
                     OverlayTextSegment(QString::fromUcs4(U"\U00020000").repeated(18), {})),
                 1);
    }

    void insetsPerHost()
    {
        // The overlay's insets are 14 by 12 for a compact block and 18 all round when expanded.
        // They are 6 all round once two segments select the positioned layout. The pinned card
        // keeps 14 by 12 even when it is positioned.
        ResultTextInputs overlay = inputs();
        overlay.translatedText = u"x"_s;
        QCOMPARE(ResultTextLayout::layerInsets(overlay), QMarginsF(14, 12, 14, 12));
        overlay.isExpanded = true;
        QCOMPARE(ResultTextLayout::layerInsets(overlay), QMarginsF(18, 18, 18, 18));
        overlay.sourceSegments = lines(2);
        QCOMPARE(ResultTextLayout::layerInsets(overlay), QMarginsF(6, 6, 6, 6));

        ResultTextInputs card = inputs(Host::pinnedCard);
        QCOMPARE(ResultTextLayout::layerInsets(card), QMarginsF(14, 12, 14, 12));
        card.sourceSegments = lines(2);
        QVERIFY(ResultTextLayout::usesPositionedLayout(card));
        QCOMPARE(ResultTextLayout::layerInsets(card), QMarginsF(14, 12, 14, 12));
    }

    void fittingShrinksThenTruncates()
    {
        // A minimum scale of 0.5 lets this 20-pt style shrink to 10 before any text is cut.
        ResultTextLayout::TextStyle style;
        style.fontSize = 20;
        style.minimumScaleFactor = 0.5;
        style.lineLimit = 2;

        // Fits as it is: full size, nothing cut.
        auto fitted = ResultTextLayout::fitText(u"Short"_s, style, QSizeF(300, 100));
        QCOMPARE(fitted.fontSize, 20.0);
        QCOMPARE(fitted.lines.size(), 1);
        QVERIFY(!fitted.truncated);

        // A little too long for two lines: shrinks, keeps all its text.
        const QString medium = u"The quick brown fox jumps over the lazy dog"_s;
        fitted = ResultTextLayout::fitText(medium, style, QSizeF(200, 100));
        QVERIFY(fitted.fontSize < 20);
        QVERIFY(fitted.fontSize >= 10);
        QVERIFY(!fitted.truncated);
        QVERIFY(fitted.lines.size() <= 2);

        // Far too long: the minimum size, two lines, the second cut with "…".
        fitted = ResultTextLayout::fitText(medium.repeated(6), style, QSizeF(200, 100));
        QCOMPARE(fitted.fontSize, 10.0);
        QVERIFY(fitted.truncated);
        QCOMPARE(fitted.lines.size(), 2);
        QVERIFY(fitted.lines.last().text.endsWith(u"…"_s));
        for (const auto &line : fitted.lines)
            QVERIFY(line.width <= 200);

        // A box lower than two lines keeps one.
        fitted = ResultTextLayout::fitText(medium.repeated(6), style, QSizeF(200, 14));
        QCOMPARE(fitted.lines.size(), 1);
        QVERIFY(fitted.lines.first().text.endsWith(u"…"_s));

        // Forced breaks hold, and a cut line ends at its own break.
        style.lineLimit = 2;
        fitted = ResultTextLayout::fitText(u"one\ntwo\nthree"_s, style, QSizeF(300, 300));
        QCOMPARE(fitted.lines.size(), 2);
        QCOMPARE(fitted.lines.at(0).text, u"one"_s);
        QCOMPARE(fitted.lines.at(1).text, u"two…"_s);
    }

    // The Chinese breaker ends a text whose last scalar fills a line with a line feed. That
    // break opens no line: the block is not shrunk, not cut and keeps its last character.
    void fittingCompactBlocks_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSizeF>("layout");
        QTest::addColumn<bool>("trailingBreak"); // what the breaker gives
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("fullSize");
        // Whatever the breaker ends this text with, the block keeps one line at full size.
        const QString shortSentence = ideographs(9) + u"。"_s;
        QTest::newRow("short sentence ending in 。, overlay")
            << false << shortSentence << QSizeF(260, 60) << true << 1 << true;
        QTest::newRow("short sentence ending in 。, pinned card")
            << true << shortSentence << QSizeF(260, 60) << true << 1 << true;
        // Fifty ideographs at 10 a line fill five lines exactly, so the breaker ends them with a
        // line feed. Forty-nine leave the last line short and get none.
        QTest::newRow("50 ideographs on a 200-pt card")
            << false << ideographs(50) << QSizeF(200, 160) << true << 5 << true;
        QTest::newRow("49 ideographs, no trailing break")
            << false << ideographs(49) << QSizeF(200, 160) << false << 5 << true;
        QTest::newRow("English is never broken")
            << true << u"Open the door"_s << QSizeF(260, 60) << false << 1 << true;
    }
    void fittingCompactBlocks()
    {
        QFETCH(bool, pinned);
        QFETCH(QString, text);
        QFETCH(QSizeF, layout);
        QFETCH(bool, trailingBreak);
        QFETCH(int, lines);
        QFETCH(bool, fullSize);

        ResultTextInputs in = replyInputs(text, pinned, layout);
        // No segments are set, so the block stays compact whatever this width is.
        in.positionedTestWidth = layout.width();
        const QString formatted = ResultTextLayout::formattedDisplayText(in);
        QCOMPARE(formatted.endsWith(u'\n'), trailingBreak);

        const ResultTextLayout::TextStyle style = ResultTextLayout::compactTextStyle(in);
        const QSizeF content = compactContent(in);
        const ResultTextLayout::FittedText fitted = ResultTextLayout::fitText(formatted, style, content);
        QVERIFY(!fitted.truncated);
        QCOMPARE(fitted.lines.size(), lines);
        if (fullSize)
            QCOMPARE(fitted.fontSize, style.fontSize);
        // The block may exceed the box's height by at most half a point.
        QVERIFY(fitted.size.height() <= content.height() + 0.5);
        QString shown;
        for (const ResultTextLayout::FittedLine &line : fitted.lines) {
            QVERIFY2(!line.text.contains(u"…"_s), qPrintable(line.text));
            shown += line.text;
        }
        // The lines are compared with the unformatted reply, so an inserted line feed may appear
        // in no line's text. Spaces are ignored on both sides.
        QCOMPARE(shown.remove(u' '), QString(text).remove(u' '));
    }

    // A reply far longer than a card shows: the card shows its start at the minimum size,
    // cut with "…" on the last line, exactly as a text of a few card-fuls is fitted.
    void longRepliesShowTheirStart_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("Chinese sentences, overlay") << u"这是一段很长的译文，没有任何换行符；"_s << false;
        QTest::newRow("English words, pinned card") << u"a long reply with no line feed, "_s << true;
        QTest::newRow("one unbroken run of letters, overlay") << u"abcdefghijklmnopqrstuvwxyz"_s << false;
    }
    void longRepliesShowTheirStart()
    {
        QFETCH(QString, piece);
        QFETCH(bool, pinned);
        auto fitted = [pinned](const QString &text) { return fittedOnCard(text, pinned); };
        // About 200,000 characters, made of whole pieces.
        const QString reply = piece.repeated(200'000 / piece.size());
        const auto [shown, style] = fitted(reply);

        QVERIFY(shown.truncated);
        QCOMPARE(shown.lines.size(), style.lineLimit);
        // This is the smallest size the style allows: its size times its minimum scale factor.
        QCOMPARE(shown.fontSize, style.fontSize * style.minimumScaleFactor);
        QVERIFY(shown.lines.last().text.endsWith(u"…"_s));
        QString start;
        for (const ResultTextLayout::FittedLine &line : shown.lines)
            start += line.text;
        // Drops the trailing "…" before the comparison with the reply's start.
        start.chop(1);
        QVERIFY(QString(reply).remove(u' ').startsWith(start.remove(u' ')));

        // A thousand characters overflow the card too, and are laid out whole.
        const ResultTextLayout::FittedText few = fitted(reply.left(1000)).first;
        QVERIFY(few.truncated);
        // Equal blocks show that nothing past the first thousand characters changes what is shown.
        compareFitted(shown, few);
    }

    // A character under far more marks than any writing stacks on one (a letter under
    // thousands of combining accents, a word's last letter under zero-width joiners) is laid
    // out with the start of its pile only: the card shows it cut with "…", and the rest of
    // the reply is never laid out.
    void widthlessRepliesShowTheirStart_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<double>("expandedWidth"); // 0: a card; else a positioned line there
        // Twenty thousand accents on one letter still make a single user-perceived character.
        const QString letterUnderAccents = u"a"_s + QString(20'000, QChar(0x0301));
        QTest::newRow("one letter under combining accents, pinned card") << letterUnderAccents << true << 0.0;
        QTest::newRow("one ideograph under combining accents, overlay")
            << u"天"_s + QString(20'000, QChar(0x0301)) << false << 0.0;
        QTest::newRow("a word, then zero-width joiners, pinned card")
            << u"word"_s + QString(20'000, QChar(0x200D)) << true << 0.0;
        QTest::newRow("one letter under combining accents, expanded overlay 3800 pt wide")
            << letterUnderAccents << false << 3800.0;
    }
    void widthlessRepliesShowTheirStart()
    {
        QFETCH(QString, reply);
        QFETCH(bool, pinned);
        QFETCH(double, expandedWidth);
        ResultTextLayout::FittedText shown;
        if (expandedWidth > 0) {
            // A nonzero width puts the reply in the first of two translated segments. With the
            // test width, this selects the positioned layout, and the first block is read.
            ResultTextInputs in = replyInputs(reply + u"\nsecond line"_s, false, QSizeF(expandedWidth, 460));
            in.isExpanded = true;
            in.positionedTestWidth = expandedWidth;
            in.translatedSegments = {OverlayTextSegment(reply, QRectF(0.02, 0.1, 0.9, 0.3)),
                                     OverlayTextSegment(u"second line"_s, QRectF(0.02, 0.5, 0.9, 0.3))};
            shown = ResultTextLayout::layOutTextLayer(in.layoutSize, in).blocks.first().fitted;
        } else {
            shown = fittedOnCard(reply, pinned).first;
        }

        QVERIFY(shown.truncated);
        QVERIFY(shown.lines.last().text.endsWith(u"…"_s));
        QString start;
        for (const ResultTextLayout::FittedLine &line : shown.lines)
            start += line.text;
        start.chop(1);
        // Line feeds are ignored; the characters left must be the reply's own start.
        QVERIFY(reply.startsWith(start.remove(u'\n')));
        // A pile of a few dozen marks at most.
        QVERIFY2(start.size() <= 64, qPrintable(QString::number(start.size())));
    }

    // Spaces that hang past a line's end and characters that draw nothing take no room: a
    // reply that holds thousands of them still fits when its words do, and its lines are
    // those of the whole reply laid out at the size it is shown in.
    void whatTakesNoRoomIsNotCut_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QStringList>("shown");
        // If spaces took room, three thousand of them would overflow the box many times over.
        const QString spaces(3000, u' ');
        const QString zeroWidthSpaces(3000, QChar(0x200B));
        const QStringList twoWords{u"Hello"_s, u"world"_s};
        QTest::newRow("spaces between two words, overlay")
            << u"Hello"_s + spaces + u"world"_s << false << twoWords;
        QTest::newRow("spaces between two words, pinned card")
            << u"Hello"_s + spaces + u"world"_s << true << twoWords;
        QTest::newRow("zero-width spaces between two words, overlay")
            << u"Hello"_s + zeroWidthSpaces + u"world"_s << false << QStringList{u"Helloworld"_s};
        QTest::newRow("zero-width spaces between two words, pinned card")
            << u"Hello"_s + zeroWidthSpaces + u"world"_s << true << QStringList{u"Helloworld"_s};
        QTest::newRow("word joiners between two words, pinned card")
            << u"Hello"_s + QString(3000, QChar(0x2060)) + u"world"_s << true << QStringList{u"Helloworld"_s};
        // Qt's layout breaks a line of its own after 4,096 characters, so the replies laid out
        // whole below stay shorter.
        const QString someSpaces(1000, u' ');
        QTest::newRow("spaces before, after and between, pinned card") << someSpaces + u"Hello"_s + someSpaces
                + u"world"_s + someSpaces << true << QStringList{QString(), u"Hello"_s, u"world"_s};
        QTest::newRow("spaces after a line feed, overlay")
            << u"Hello\n"_s + spaces + u"world"_s << false << QStringList{u"Hello"_s, QString(), u"world"_s};
        QTest::newRow("spaces and zero-width spaces by turns, overlay") << u"one"_s + someSpaces + u"two"_s
                + QString(1000, QChar(0x200B)) + u"three"_s + someSpaces
                + u"four"_s << false << QStringList{u"one"_s, u"twothree"_s, u"four"_s};
        // 150 spaces are wider than the box at the size shown, not at the smallest.
        QTest::newRow("runs of spaces a line holds at the smallest size, pinned card")
            << (u"word"_s + QString(150, u' ')).repeated(4) << true
            << QStringList{u"word"_s, u"word"_s, u"word"_s, u"word"_s};
    }
    void whatTakesNoRoomIsNotCut()
    {
        QFETCH(QString, reply);
        QFETCH(bool, pinned);
        QFETCH(QStringList, shown);
        const ResultTextInputs in = replyInputs(reply, pinned, QSizeF(420, 140));
        const ResultTextLayout::TextStyle style = ResultTextLayout::compactTextStyle(in);
        const QSizeF box = compactContent(in);

        const ResultTextLayout::FittedText fitted =
            ResultTextLayout::fitText(ResultTextLayout::formattedDisplayText(in), style, box);
        QVERIFY(!fitted.truncated);
        QCOMPARE(fitted.fontSize, style.fontSize);
        // Zero-width spaces and word joiners draw nothing, and edge spaces hang, so lines are
        // compared by what they draw.
        const auto drawn = [](QString line) {
            return line.remove(QChar(0x200B)).remove(QChar(0x2060)).trimmed();
        };
        QStringList lines;
        for (const ResultTextLayout::FittedLine &line : fitted.lines)
            lines.append(drawn(line.text));
        QCOMPARE(lines, shown);

        // The whole reply, laid out at that size, breaks into the same lines.
        QString whole = reply;
        // QTextLayout breaks lines at QChar::LineSeparator but not at a line feed, so the
        // reference layout gets the separator instead.
        whole.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(whole, ResultTextLayout::font(fitted.fontSize));
        QTextOption option;
        // A word longer than the line is broken anywhere instead of running past it.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList wholeLines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Every reference line gets the width of the compact box that fitText was given.
            line.setLineWidth(box.width());
            wholeLines.append(
                drawn(whole.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator)));
        }
        layout.endLayout();
        // The reply laid out whole at the shown size must break into the same lines.
        QCOMPARE(lines, wholeLines);
    }

    // The layer breaks a long Chinese reply into lines only as far as its block shows; what it
    // shows is what breaking the whole reply gives.
    void compactLayerShowsWhatTheWholeReplyGives_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QSizeF>("layout");
        // 180,000 characters with no line feed.
        const QString sentences = u"这是一段很长的译文，没有任何换行符；"_s.repeated(10'000);
        QTest::newRow("long reply, pinned card") << sentences << true << false << QSizeF(360, 160);
        QTest::newRow("long reply, expanded overlay") << sentences << false << true << QSizeF(1400, 900);
        QTest::newRow("a few lines more than shown") << ideographs(200) << false << false << QSizeF(200, 120);
        QTest::newRow("one ideograph under many marks") << u"天"_s + QString(20'000, QChar(0x0301))
                + ideographs(100) << true << false << QSizeF(360, 160);
        QTest::newRow("short reply") << ideographs(30) << true << false << QSizeF(360, 160);
    }
    void compactLayerShowsWhatTheWholeReplyGives()
    {
        QFETCH(QString, reply);
        QFETCH(bool, pinned);
        QFETCH(bool, expanded);
        QFETCH(QSizeF, layout);
        ResultTextInputs in = replyInputs(reply, pinned, layout);
        in.isExpanded = expanded;

        // The reference below fits the whole formatted reply with the same style and box. The
        // layer's block must match it line for line.
        const ResultTextLayout::TextLayer layer = ResultTextLayout::layOutTextLayer(layout, in);

        const ResultTextLayout::FittedText whole =
            ResultTextLayout::fitText(ResultTextLayout::formattedDisplayText(in),
                                      ResultTextLayout::compactTextStyle(in), compactContent(in));
        // A compact reply makes exactly one block.
        QCOMPARE(layer.blocks.size(), 1);
        compareFitted(layer.blocks.first().fitted, whole);
    }

    // A host keeps its laid-out layer while nothing it depends on changes; whatever changes,
    // the next paint is the one a fresh layout gives.
    void aKeptLayerFollowsItsInputs_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("nothing") << 0;
        QTest::newRow("a new text of the same length") << 1;
        QTest::newRow("the other side") << 2;
        QTest::newRow("a larger card") << 3;
        QTest::newRow("light text") << 4;
        QTest::newRow("expanded") << 5;
        QTest::newRow("other lines") << 6;
        QTest::newRow("the frame alone") << 7;
    }
    void aKeptLayerFollowsItsInputs()
    {
        QFETCH(int, change);
        ResultTextInputs in = inputs();
        in.sourceText = u"Open the door"_s;
        in.translatedText = u"打开这扇门，然后走进去"_s;
        in.layoutSize = QSizeF(300, 160);
        // A test width of 120 is below 180, so the layer starts compact. Change 6 raises the width
        // to 300 and adds two lines, which switches it to positioned.
        in.positionedTestWidth = 120;
        QRectF frame(20, 10, 300, 160);
        auto paint = [](const std::function<void(QPainter &)> &draw) {
            // 400 × 400 holds the frame after every change: at most 360 × 220 from (20, 10), or
            // 300 × 160 from (40, 60).
            QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            draw(p);
            return image;
        };
        ResultTextLayout::TextLayerCache cache;
        auto cached = [&] {
            return paint([&](QPainter &p) {
                // The cache is given the frame's size and not its position, so a moved frame
                // (change 7) must still paint where the frame now is.
                ResultTextLayout::paintTextLayer(p, frame, cache.layer(frame.size(), in, p.device()));
            });
        };
        const QImage before = cached();
        // The cached paint must match a paint made straight from the inputs.
        QCOMPARE(before, paint([&](QPainter &p) { ResultTextLayout::paintTextLayer(p, frame, in); }));

        switch (change) {
        case 1:
            in.translatedText = u"关上这扇门，然后走出去"_s;
            break;
        case 2:
            in.showsTranslation = false;
            break;
        case 3:
            in.layoutSize = QSizeF(360, 220);
            frame.setSize(in.layoutSize);
            break;
        case 4:
            in.lightText = true;
            break;
        case 5:
            in.isExpanded = true;
            break;
        case 6:
            in.positionedTestWidth = 300;
            in.translatedSegments = lines(2);
            break;
        case 7:
            frame.moveTo(40, 60);
            break;
        }
        const QImage after = cached();
        QCOMPARE(after, paint([&](QPainter &p) { ResultTextLayout::paintTextLayer(p, frame, in); }));
        // Each change must show in the image; only no change leaves it as it was.
        QCOMPARE(after == before, change == 0);
    }

    // Positioned lines and the compact block blur their shadows by different radii.
    void shadowsBlurByTheirOwnRadius()
    {
        QVERIFY(ResultTextLayout::shadowBoxRadii(ResultTextLayout::positionedShadowRadius)
                != ResultTextLayout::shadowBoxRadii(ResultTextLayout::compactShadowRadius));
        // The passes stand in for a Gaussian whose sigma is half the radius: their variances
        // add up to close to sigma squared, and a larger radius never blurs less.
        double previous = 0;
        for (const double radius : {3.0, 4.0, 6.0, 8.0, 12.0}) {
            double variance = 0;
            for (const int r : ResultTextLayout::shadowBoxRadii(radius))
                variance += ((2.0 * r + 1) * (2.0 * r + 1) - 1) / 12;
            // With sigma half the radius, radius 4 gives sigma squared 4.
            const double sigmaSquared = radius * radius / 4;
            // The sum must stay within a quarter of sigma squared.
            QVERIFY2(std::abs(variance - sigmaSquared) <= 0.25 * sigmaSquared,
                     qPrintable(QString::number(radius)));
            QVERIFY(variance > previous);
            previous = variance;
        }
    }

    void paintsEachLayerWhereItBelongs()
    {
        // Positioned: two lines, each drawn in its own band, nothing between them.
        ResultTextInputs in = inputs();
        in.translatedText = u"a\nb"_s;
        in.translatedSegments = {OverlayTextSegment(u"First line"_s, QRectF(0, 0, 0.6, 0.2)),
                                 OverlayTextSegment(u"Second line"_s, QRectF(0, 0.7, 0.6, 0.2))};
        // Two segments and the test width of 300 make this layer positioned, with insets of 6 on
        // each side.
        in.layoutSize = QSizeF(300, 200);
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            ResultTextLayout::paintTextLayer(p, QRectF(0, 0, 300, 200), in);
        }
        // The boxes are relative to the content inside those insets, so they are moved by (6, 6)
        // into image coordinates.
        const QRectF first =
            ResultTextLayout::positionedTextBox(in.translatedSegments[0], in).translated(6, 6);
        const QRectF second =
            ResultTextLayout::positionedTextBox(in.translatedSegments[1], in).translated(6, 6);
        QVERIFY(hasInk(image, int(first.top()), int(first.bottom())));
        QVERIFY(hasInk(image, int(second.top()), int(second.bottom())));
        // The gap is checked 4 rows in from each box, so ink at a box's edge is not counted.
        QVERIFY(!hasInk(image, int(first.bottom()) + 4, int(second.top()) - 4));
        // Nothing may be drawn left of the first box, allowing 3 columns of slack.
        QVERIFY(!hasInk(image, 0, 200, 0, int(first.left()) - 3));

        // Compact, light text: white ink, centred in the card.
        in.translatedSegments.clear();
        in.sourceSegments.clear();
        in.translatedText = u"Hi"_s;
        in.lightText = true;
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            ResultTextLayout::paintTextLayer(p, QRectF(0, 0, 300, 200), in);
        }
        // The card's centre is (150, 100). Ink must fall in the 60 × 40 band around it and none in
        // the left 100 columns.
        QVERIFY(hasInk(image, 80, 120, 120, 180));
        QVERIFY(!hasInk(image, 0, 200, 0, 100));
        bool white = false;
        for (int y = 80; y < 120 && !white; ++y) {
            for (int x = 120; x < 180 && !white; ++x)
                white = qAlpha(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) > 200;
        }
        QVERIFY(white);
    }
};

// QTEST_MAIN provides the GUI application that font layout and text painting need.
QTEST_MAIN(TestResultTextLayout)
#include "tst_result_text_layout.moc"
