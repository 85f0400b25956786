// Text recognition with Tesseract on rendered screen text.
#include "support/TextFixtures.h"

#include "platform/BandReading.h"
#include "platform/RecognitionEngines.h"
#include "platform/RecognizedLines.h"
#include "platform/TextBands.h"
#include "platform/TextRecognizer.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// How a hard case's reading is held against the truth.
enum class Compare {
    asRead,
    // The engine drops a space beside Chinese now and then; where the reading is the point
    // of a row, only its characters are compared.
    withoutSpaces,
    // Every true line comes back, at least half of it right: none vanishes.
    lineKept,
};
// What a selection takes from recognising a file: its lines in reading order, or why not.
struct RecognitionOutcome {
    QList<OverlayTextSegment> lines;
    std::optional<QString> error;
};
} // namespace

Q_DECLARE_METATYPE(Compare)

class TestRecognition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void recognisesRenderedLines_data();
    void recognisesRenderedLines();
    void hardCases_data();
    void hardCases();
    void noLineReadAsNothing_data();
    void noLineReadAsNothing();
    void terminalOptions_data();
    void terminalOptions();
    void everyLineOnceInReadingOrder_data();
    void everyLineOnceInReadingOrder();
    void aBandOfSeveralLinesGivesEachOnce();
    void buttonsCoveringTheSelection_data();
    void buttonsCoveringTheSelection();
    void boxesFollowTheLines();
    void wideGapsSplitALine();
    void blankImagesHaveNoText_data();
    void blankImagesHaveNoText();
    void unreadableFileIsAnError();

private:
    QString save(const QImage &image, const QString &name);
    RecognitionOutcome recognise(const QString &path);
    // The texts of the lines of the scene's picture, in reading order.
    QStringList readScene(const TextFixtures::Scene &scene);

    QTemporaryDir m_dir;
    TesseractTextRecognizer m_recognizer;
};

void TestRecognition::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_recognizer.start(), "Tesseract with chi_sim and eng must be installed");
}

QString TestRecognition::save(const QImage &image, const QString &name)
{
    const QString path = m_dir.filePath(name);
    [&] { QVERIFY(image.save(path)); }();
    return path;
}

RecognitionOutcome TestRecognition::recognise(const QString &path)
{
    const TextRecognitionResult recognised = m_recognizer.recognize(path);
    return {linesInReadingOrder(recognised.observations), recognised.error};
}

QStringList TestRecognition::readScene(const TextFixtures::Scene &scene)
{
    const RecognitionOutcome outcome = recognise(save(TextFixtures::render(scene), u"scene.png"_s));
    [&] { QVERIFY(!outcome.error); }();
    QStringList texts;
    for (const OverlayTextSegment &segment : outcome.lines)
        texts.append(segment.text);
    return texts;
}

void TestRecognition::recognisesRenderedLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("dark");

    QTest::newRow("Chinese, dark on light")
        << QStringList{u"网络连接已断开，请稍后重试"_s, u"文件已保存到桌面"_s} << 18 << false;
    QTest::newRow("English, light on dark")
        << QStringList{u"Invalid API key"_s, u"Meeting moved to Thursday at 3 PM"_s} << 16 << true;
    QTest::newRow("mixed, small") << QStringList{u"使用 DeepSeek 翻译"_s} << 12 << false;
    QTest::newRow("mixed, four lines") << QStringList{u"下载 Xcode 15 以后再试"_s, u"API Key 无效"_s,
                                                      u"按 Command+2 开始截图"_s, u"已连接到 Wi-Fi 网络"_s}
                                       << 18 << true;
}

void TestRecognition::recognisesRenderedLines()
{
    QFETCH(QStringList, lines);
    QFETCH(int, pixelSize);
    QFETCH(bool, dark);
    TextFixtures::Style style;
    style.pixelSize = pixelSize;
    style.darkBackground = dark;
    const QString path = save(TextFixtures::render(lines, style), u"lines.png"_s);

    const RecognitionOutcome outcome = recognise(path);
    QVERIFY(!outcome.error);
    QStringList texts;
    for (const OverlayTextSegment &segment : outcome.lines)
        texts.append(segment.text);
    QCOMPARE(texts, lines);
}

void TestRecognition::hardCases_data()
{
    QTest::addColumn<TextFixtures::Scene>("scene");
    QTest::addColumn<Compare>("compare");
    auto row = [](QStringList cells, int size, QColor ink = QColor(0x10, 0x10, 0x10),
                  QColor band = QColor()) {
        TextFixtures::Row r;
        r.cells = std::move(cells);
        r.pixelSize = size;
        r.foreground = ink;
        r.band = band;
        return r;
    };

    // Large Chinese on a dark band above English on white: the Chinese line vanished
    // when the whole picture was turned round and enlarged by its size.
    TextFixtures::Scene banner;
    banner.rows = {row({u"网络连接已断开"_s}, 26, Qt::white, QColor(0x20, 0x24, 0x2c)),
                   row({u"Your changes have been saved."_s}, 16)};
    QTest::newRow("dark title band over English") << banner << Compare::asRead;

    TextFixtures::Scene punctuation;
    punctuation.rows = {row({u"网络连接已断开，请稍后重试"_s}, 18), row({u"确认删除这条记录吗？"_s}, 18),
                        row({u"注意！文件名不能为空；"_s}, 18)};
    QTest::newRow("full-width punctuation") << punctuation << Compare::asRead;

    // Marks the engine reads as their ASCII look-alikes beside Chinese.
    TextFixtures::Scene marks;
    marks.rows = {row({u"他说：“今天不去了。”"_s}, 18), row({u"价格：￥128，约 3 元"_s}, 18)};
    QTest::newRow("quotes and yen sign beside Chinese") << marks << Compare::asRead;

    // Enlarged for the engine, the line vanished whole.
    TextFixtures::Scene ellipsis;
    ellipsis.rows = {row({u"正在下载……"_s}, 18)};
    QTest::newRow("Chinese ellipsis") << ellipsis << Compare::asRead;

    // Small Kai glyphs the engine turned to noise at its usual enlargement, beside a
    // column it read well: the cell was lost.
    TextFixtures::Scene kai;
    kai.ground = QColor(0x2b, 0x57, 0x97);
    TextFixtures::Row storage = row({u"存储空间"_s, u"12.5 GB 可用"_s}, 13, Qt::white);
    storage.families = {u"DejaVu Sans"_s, u"AR PL UKai CN"_s};
    kai.rows = {storage};
    QTest::newRow("small Kai cell beside a column") << kai << Compare::asRead;

    // The block layout cut this row into side-by-side lines of a word or a few letters
    // each ("请在 | Se | ttings | 中 | 开 | 启 | OC | oR"): the line was lost.
    TextFixtures::Scene cutRow;
    cutRow.size = QSize(600, 200);
    cutRow.rows = {row({u"共 128 个文件，约 3.5 GB"_s}, 22), row({u"请在 Settings 中开启 OCR"_s}, 22),
                   row({u"使用 DeepSeek 翻译"_s}, 22)};
    QTest::newRow("a row the layout cut into pieces") << cutRow << Compare::asRead;

    // One character the engine hardly believed, taken for a look-alike in a line it read
    // well otherwise: 午 came back as 年, and "，约" as ", 4".
    TextFixtures::Scene kaiTitle;
    kaiTitle.ground = QColor(0x1e, 0x1e, 0x22);
    kaiTitle.rows = {
        row({u"今天下午三点在会议室讨论新版本"_s}, 24, QColor(0x20, 0x20, 0x20), QColor(0xf2, 0xf2, 0xf2)),
        row({u"Your changes have been saved."_s}, 16, QColor(0xf0, 0xf0, 0xf0))};
    for (TextFixtures::Row &r : kaiTitle.rows)
        r.families = {u"Liberation Serif"_s, u"AR PL UKai CN"_s};
    QTest::newRow("a doubtful character in a Kai title") << kaiTitle << Compare::asRead;

    TextFixtures::Scene price;
    price.rows = {row({u"价格：￥128，约 $18"_s}, 13), row({u"注意！文件名不能为空；"_s}, 13)};
    for (TextFixtures::Row &r : price.rows)
        r.families = {u"Liberation Serif"_s, u"Noto Sans CJK SC"_s};
    QTest::newRow("a full-width comma before a doubtful character") << price << Compare::withoutSpaces;

    TextFixtures::Scene columns;
    columns.rows = {row({u"文件名称"_s, u"修改日期"_s}, 18),
                    row({u"Report draft"_s, u"Last week"_s}, 18, Qt::white, QColor(0x38, 0x75, 0xd7))};
    QTest::newRow("columns, one row highlighted") << columns << Compare::asRead;

    TextFixtures::Scene placeholder;
    placeholder.ground = QColor(0xf5, 0xf5, 0xf5);
    placeholder.rows = {row({u"Select the area you want to translate"_s}, 14, QColor(0x8a, 0x8a, 0x8a))};
    QTest::newRow("pale placeholder text") << placeholder << Compare::asRead;

    // Quote marks of the Latin font beside Han characters: narrow marks high in the line
    // that the engine left out (the opening ‘, or both single marks), read as a double
    // mark (’ as ”), faced the wrong way, or read twice (”” for one ”).
    const auto oneLine = [&row](const QString &text, int size, const QStringList &families, QColor ground,
                                QColor ink, QColor band = QColor()) {
        TextFixtures::Scene scene;
        scene.ground = ground;
        TextFixtures::Row r = row({text}, size, ink, band);
        r.families = families;
        scene.rows = {r};
        return scene;
    };
    const QColor dark(0x1e, 0x1e, 0x22);
    const QColor pale(0xf0, 0xf0, 0xf0);
    const QColor ink(0x10, 0x10, 0x10);
    QTest::newRow("single quotes left out beside Han")
        << oneLine(u"‘单引号’与“双引号”"_s, 24, {u"Liberation Sans"_s, u"WenQuanYi Micro Hei"_s}, dark, pale)
        << Compare::asRead;
    QTest::newRow("an opening quote left out at the line start") << oneLine(
        u"‘单引号’与“双引号”"_s, 13, {u"Liberation Serif"_s, u"Noto Sans CJK SC"_s}, Qt::white, ink)
                                                                 << Compare::asRead;
    QTest::newRow("a single quote read as a double one, Kai")
        << oneLine(u"‘单引号’与“双引号”"_s, 16, {u"Noto Sans CJK SC"_s, u"AR PL UKai CN"_s}, Qt::white, ink)
        << Compare::asRead;
    QTest::newRow("a single quote read as a double one, serif")
        << oneLine(u"‘单引号’与“双引号”"_s, 14, {u"Noto Sans CJK SC"_s, u"Noto Serif CJK SC"_s},
                   QColor(0x7a, 0x1f, 0x1f), QColor(0xff, 0xe0, 0xe0))
        << Compare::asRead;
    QTest::newRow("an opening quote read as an asterisk")
        << oneLine(u"‘单引号’与“双引号”"_s, 12, {u"Liberation Serif"_s, u"Noto Serif CJK SC"_s}, dark, pale)
        << Compare::asRead;
    QTest::newRow("a closing quote read twice")
        << oneLine(u"他说：“今天不去了。”"_s, 20, {u"DejaVu Sans"_s, u"AR PL UKai CN"_s}, dark, pale)
        << Compare::asRead;
    // A curly apostrophe in a Latin word read as "'" or as "?"; spaces the engine puts
    // after it are not the point here.
    QTest::newRow("an apostrophe read as a question mark") << oneLine(
        u"It’s “ready” — isn’t it?"_s, 15, {u"Noto Sans CJK SC"_s, u"Noto Sans CJK SC"_s}, dark, pale)
                                                           << Compare::withoutSpaces;
    QTest::newRow("an apostrophe read as a straight one") << oneLine(
        u"It’s “ready” — isn’t it?"_s, 16, {u"DejaVu Sans"_s, u"WenQuanYi Micro Hei"_s}, Qt::white, ink)
                                                          << Compare::asRead;
    // A straight apostrophe stands upright and stays straight.
    QTest::newRow("a straight apostrophe")
        << oneLine(u"Don't close the window"_s, 16, {u"DejaVu Sans"_s, u"Noto Sans CJK SC"_s}, Qt::white, ink)
        << Compare::asRead;
    // The hook of a "？" whose thin stem breaks off its dot is no quote mark.
    QTest::newRow("a question mark whose hook stands apart") << oneLine(
        u"确认删除这条记录吗？"_s, 13, {u"Liberation Serif"_s, u"Noto Serif CJK SC"_s}, Qt::white, ink)
                                                             << Compare::asRead;
    // Pieces of Han characters as small and as high as a quote mark (the dots of 忄, of
    // a Kai 户) stay what they are, in a line whose quotes were read.
    QTest::newRow("strokes of Han characters beside quotes") << oneLine(
        u"“快捷键”很忙，用户名“情况”"_s, 13, {u"DejaVu Sans"_s, u"AR PL UKai CN"_s}, Qt::white, ink)
                                                             << Compare::asRead;

    // Large Kai on a dark title band: the mixed model took 文件 for "KH" and the Chinese
    // model's surer reading of those glyphs lost to the Latin one's confidence.
    TextFixtures::Scene kaiBanner;
    kaiBanner.rows = {
        row({u"文件已保存到桌面"_s}, 24, QColor(0xf5, 0xf5, 0xf5), QColor(0x20, 0x24, 0x2c)),
        row({u"Select the area you want to translate"_s}, 18, Qt::white, QColor(0x38, 0x75, 0xd7))};
    for (TextFixtures::Row &r : kaiBanner.rows)
        r.families = {u"DejaVu Serif"_s, u"AR PL UKai CN"_s};
    QTest::newRow("a Kai title read as Latin letters") << kaiBanner << Compare::asRead;

    // A character among Chinese read as a Latin word the engine was fairly sure of: "，约"
    // came back as ", 4", and （可选） as "(TR)" or "〈可选）".
    QTest::newRow("a large character among Chinese read as Latin") << oneLine(
        u"价格：￥128，约 $18"_s, 28, {u"Liberation Sans"_s, u"Noto Sans CJK SC"_s}, Qt::white, ink)
                                                                   << Compare::asRead;
    QTest::newRow("Kai in parentheses read as Latin")
        << oneLine(u"请选择（可选）：语言、地区"_s, 20, {u"DejaVu Sans"_s, u"AR PL UKai CN"_s}, dark, pale)
        << Compare::asRead;
    QTest::newRow("parentheses around Chinese on a coloured ground")
        << oneLine(u"请选择（可选）：语言、地区"_s, 18, {u"DejaVu Sans"_s, u"Noto Sans CJK SC"_s},
                   QColor(0x2b, 0x57, 0x97), Qt::white)
        << Compare::asRead;
    QTest::newRow("a parenthesis read as an angle bracket")
        << oneLine(u"请选择（可选）：语言、地区"_s, 22, {u"DejaVu Serif"_s, u"Noto Serif CJK SC"_s},
                   Qt::white, Qt::black, QColor(0xff, 0xeb, 0x3b))
        << Compare::asRead;

    // Among Chinese the capital C came back small: "按 command+2 开始截图".
    QTest::newRow("a capital of the same shape as its small letter")
        << oneLine(u"按 Command+2 开始截图"_s, 28, {u"Liberation Sans"_s, u"Noto Sans CJK SC"_s}, Qt::white,
                   Qt::black, QColor(0xff, 0xeb, 0x3b))
        << Compare::asRead;

    // Read again by the English model alone, a cell the page had read right came back
    // "Supert+2", a reading that model hardly believed.
    TextFixtures::Scene shortcut;
    shortcut.ground = QColor(0x1e, 0x1e, 0x22);
    shortcut.rows = {row({u"快捷键"_s, u"Super+2"_s}, 20, Qt::white),
                     row({u"版本"_s, u"1.4.2 (build 88)"_s}, 20, Qt::white)};
    QTest::newRow("a Latin cell the English model misread") << shortcut << Compare::asRead;

    // Enlarged, the quoted line came back empty; read again at its own size it came back
    // with little confidence ("“正在下载"), and was dropped whole as noise.
    for (const bool isDark : {false, true}) {
        QTest::addRow("a quoted line read with little confidence, %s", isDark ? "dark" : "light")
            << oneLine(u"“正在下载……”"_s, isDark ? 13 : 12, {u"Noto Sans CJK SC"_s},
                       isDark ? dark : QColor(Qt::white), isDark ? pale : ink)
            << Compare::lineKept;
    }

    // Chinese lines with curly quotes alone, wholly in each CJK family, at every size on a
    // light and a dark ground. A line the engine read never vanishes because a second
    // reading of its band was no surer.
    const QStringList quoteLines{u"他说：“今天不去了。”"_s, u"‘单引号’与“双引号”"_s};
    int quote = 0;
    for (const QString &family : {u"Noto Sans CJK SC"_s, u"Noto Serif CJK SC"_s, u"WenQuanYi Micro Hei"_s,
                                  u"WenQuanYi Zen Hei"_s, u"AR PL UMing CN"_s, u"AR PL UKai CN"_s}) {
        for (int size : {12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28}) {
            for (const bool isDark : {false, true}) {
                const QString &line = quoteLines[quote++ % quoteLines.size()];
                QTest::addRow("quotes, %s %d px %s", qPrintable(family), size, isDark ? "dark" : "light")
                    << oneLine(line, size, {family}, isDark ? dark : QColor(Qt::white), isDark ? pale : ink)
                    << Compare::lineKept;
            }
        }
    }
}

void TestRecognition::hardCases()
{
    QFETCH(TextFixtures::Scene, scene);
    QFETCH(Compare, compare);
    const RecognitionOutcome outcome = recognise(save(TextFixtures::render(scene), u"hard.png"_s));
    QVERIFY(!outcome.error);
    QStringList texts;
    for (const OverlayTextSegment &segment : outcome.lines)
        texts.append(compare == Compare::withoutSpaces ? QString(segment.text).remove(u' ') : segment.text);
    QStringList truth = TextFixtures::truthLines(scene);
    if (compare == Compare::withoutSpaces)
        truth.replaceInStrings(u" "_s, QString());
    if (compare != Compare::lineKept) {
        QCOMPARE(texts, truth);
        return;
    }
    QCOMPARE(texts.size(), truth.size());
    for (qsizetype i = 0; i < truth.size(); ++i)
        QVERIFY2(TextFixtures::characterErrorRate(texts[i], truth[i]) <= 0.5, qPrintable(texts[i]));
}

void TestRecognition::noLineReadAsNothing_data()
{
    // Lines the engine read as nothing at all at the size it was shown them, in block and in
    // single-line layout alike, though another size or the raw line layout reads them.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    const QStringList lines{u"点击继续以安装更新。"_s, u"点击“继续”以安装"_s, u"点击“完成”以安装更新。"_s,
                            u"单击“继续”以安装更新。"_s};
    for (const QString &family :
         {u"WenQuanYi Zen Hei"_s, u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s, u"AR PL UMing CN"_s}) {
        for (int size : {18, 20, 22, 24, 26, 28, 30}) {
            for (const QString &line : lines)
                QTest::addRow("%s %d px: %s", qPrintable(family), size, qPrintable(line))
                    << line << family << size;
        }
    }
}

void TestRecognition::noLineReadAsNothing()
{
    QFETCH(QString, line);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    TextFixtures::Scene scene;
    TextFixtures::Row row;
    row.cells = {line};
    row.pixelSize = pixelSize;
    row.families = {family};
    row.foreground = QColor(0x11, 0x11, 0x11);
    scene.rows = {row};
    const QStringList texts = readScene(scene);
    const QByteArray read = texts.join(u" | "_s).toUtf8();
    QVERIFY2(texts.size() == 1, read.constData());
    // A character or a mark the engine gets wrong is no matter here; the line is there.
    QVERIFY2(TextFixtures::characterErrorRate(texts.first(), line) <= 0.25, read.constData());
}

void TestRecognition::terminalOptions_data()
{
    // A terminal's help text: light monospace on a dark ground, Latin options beside Chinese.
    // A doubtful option read again took in the Chinese after it and came back with it twice
    // ("--regexp=模式模式"), and a lowercase l the engine had read came back capital ("-L",
    // "--bLock-size").
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    const QList<QStringList> rows{{u"-l, --long"_s, u"使用较长格式列出信息"_s},
                                  {u"-e, --regexp=模式"_s, u"使用指定的模式进行匹配"_s},
                                  {u"-f, --file=文件"_s, u"从指定的文件中获得模式"_s},
                                  {u"--block-size=大小"_s, u"以此为单位打印大小"_s},
                                  {u"-l"_s, u"使用较长格式列出信息"_s}};
    for (const QString &family : {u"DejaVu Sans Mono"_s, u"Liberation Mono"_s}) {
        for (int size : {14, 15, 17}) {
            for (const QStringList &row : rows)
                QTest::addRow("%s %d px: %s", qPrintable(family), size, qPrintable(row.first()))
                    << row << family << size;
        }
    }
}

void TestRecognition::terminalOptions()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    TextFixtures::Scene scene;
    scene.ground = QColor(0x1e, 0x1e, 0x1e);
    TextFixtures::Row row;
    row.cells = cells;
    row.pixelSize = pixelSize;
    row.families = {family, u"WenQuanYi Zen Hei"_s};
    row.foreground = QColor(0xe5, 0xe5, 0xe5);
    scene.rows = {row};
    const QStringList texts = readScene(scene);
    const QByteArray read = texts.join(u" | "_s).toUtf8();
    QVERIFY2(texts.size() == cells.size(), read.constData());
    // The engine's spaces, commas and a 1 for an l are no matter here: each Chinese word
    // comes back as often as it stands, and no letter comes back capital that is small.
    for (qsizetype i = 0; i < cells.size(); ++i) {
        static const QRegularExpression chinese(u"\\p{Han}+"_s);
        const QString reading = QString(texts[i]).remove(u' ');
        for (const QRegularExpressionMatch &word : chinese.globalMatch(cells[i]))
            QVERIFY2(reading.count(word.captured()) == cells[i].count(word.captured()), read.constData());
        for (QChar c : reading)
            QVERIFY2(!c.isUpper() || cells[i].contains(c), read.constData());
    }
}

void TestRecognition::everyLineOnceInReadingOrder_data()
{
    // Light text on a ground of its own among rows of dark text on a light ground: the
    // highlighted item of a popup menu, a dialog's default button, a dark row in a list.
    // The row on its own ground was lost, and the rows around it came back twice.
    QTest::addColumn<TextFixtures::Scene>("scene");
    const QColor ink(0x20, 0x20, 0x20);
    const QColor selection(0x35, 0x84, 0xe4);
    const QColor border(0xc8, 0xc8, 0xc8);
    const auto list = [&](const QStringList &items, int marked, QColor band, QColor markedInk, int size,
                          const QString &family) {
        TextFixtures::Scene scene;
        scene.frame = border;
        for (qsizetype i = 0; i < items.size(); ++i) {
            TextFixtures::Row row;
            row.cells = {items[i]};
            row.pixelSize = size;
            row.families = {family};
            row.foreground = i == marked ? markedInk : ink;
            row.band = i == marked ? band : QColor();
            scene.rows.append(row);
        }
        return scene;
    };
    const QStringList menu{u"显示"_s,         u"此名称已被使用"_s, u"鸣谢"_s, u"连接到服务器"_s,
                           u"显示所有对象"_s, u"未找到项目"_s,     u"高级"_s, u"激活"_s};
    const QStringList links{u"在新标签页中打开"_s, u"复制链接地址"_s, u"添加到收藏夹"_s, u"检查元素"_s,
                            u"属性"_s};
    QTest::newRow("menu, third item highlighted")
        << list(menu, 2, selection, Qt::white, 14, u"WenQuanYi Zen Hei"_s);
    QTest::newRow("menu, first item highlighted")
        << list(links, 0, selection, Qt::white, 13, u"Noto Sans CJK SC"_s);
    QTest::newRow("menu, last item highlighted")
        << list(links, 4, QColor(0x24, 0x5d, 0xb5), Qt::white, 16, u"AR PL UMing CN"_s);
    QTest::newRow("list, a dark row") << list(menu.mid(1, 5), 2, QColor(0x2e, 0x34, 0x36),
                                              QColor(0xee, 0xee, 0xec), 18, u"Noto Serif CJK SC"_s);

    const auto dialog = [&](int size, const QString &family) {
        TextFixtures::Scene scene;
        scene.ground = QColor(0xf6, 0xf5, 0xf4);
        TextFixtures::Row message;
        message.pixelSize = size;
        message.families = {family};
        message.foreground = ink;
        for (const QString &line : {u"文档尚未保存"_s, u"关闭前是否保存更改？"_s}) {
            message.cells = {line};
            scene.rows.append(message);
        }
        TextFixtures::Row buttons = message;
        buttons.cells = {u"取消(C)"_s, u"保存(S)"_s};
        buttons.cellGrounds = {QColor(0xe8, 0xe8, 0xe7), selection};
        buttons.cellInks = {ink, Qt::white};
        scene.rows.append(buttons);
        return scene;
    };
    QTest::newRow("dialog, blue default button") << dialog(14, u"Noto Sans CJK SC"_s);
    QTest::newRow("dialog, blue default button, larger") << dialog(18, u"WenQuanYi Micro Hei"_s);
}

void TestRecognition::everyLineOnceInReadingOrder()
{
    QFETCH(TextFixtures::Scene, scene);
    const RecognitionOutcome outcome = recognise(save(TextFixtures::render(scene), u"rows.png"_s));
    QVERIFY(!outcome.error);
    QStringList texts;
    for (const OverlayTextSegment &segment : outcome.lines)
        texts.append(segment.text);
    const QStringList truth = TextFixtures::truthLines(scene);
    const QByteArray read = texts.join(u" | "_s).toUtf8();
    QVERIFY2(texts.size() == truth.size(), read.constData());
    // The characters the engine gets wrong are no matter here; each line is in its place.
    for (qsizetype i = 0; i < truth.size(); ++i)
        QVERIFY2(TextFixtures::characterErrorRate(texts[i], truth[i]) <= 0.34, read.constData());
}

void TestRecognition::buttonsCoveringTheSelection_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("gap");
    QTest::newRow("toolbar") << QStringList{u"Open"_s, u"Save"_s, u"Print"_s} << 16;
    QTest::newRow("toolbar, Chinese, buttons close") << QStringList{u"打开"_s, u"保存"_s, u"复制"_s} << 4;
}

void TestRecognition::buttonsCoveringTheSelection()
{
    // A toolbar selected with a little of the window around it: its buttons' grey covers
    // most of the picture. Nothing but junk was read.
    QFETCH(QStringList, words);
    QFETCH(int, gap);
    const RecognitionOutcome outcome =
        recognise(save(TextFixtures::toolbar(words, gap, 14), u"toolbar.png"_s));
    QVERIFY(!outcome.error);
    QStringList texts;
    for (const OverlayTextSegment &segment : outcome.lines)
        texts.append(segment.text);
    const QByteArray read = texts.join(u" | "_s).toUtf8();
    QVERIFY2(texts.size() == words.size(), read.constData());
    for (const QString &word : words)
        QVERIFY2(texts.contains(word), read.constData());
}

void TestRecognition::aBandOfSeveralLinesGivesEachOnce()
{
    // A band may hold several lines (rows set close, a frame too short to be taken for a
    // rule). When one of them comes back doubtful (here a highlighted row the band's one
    // polarity turns into a dark block), the band is read again, and only what the second
    // reading found on that line's own row may stand for it: the lines above and below it
    // came back a second time.
    TextFixtures::Scene menu;
    for (const QString &item : {u"显示"_s, u"此名称已被使用"_s, u"鸣谢"_s, u"连接到服务器"_s, u"高级"_s}) {
        TextFixtures::Row row;
        row.cells = {item};
        row.pixelSize = 14;
        row.families = {u"WenQuanYi Zen Hei"_s};
        menu.rows.append(row);
    }
    menu.rows[2].foreground = Qt::white;
    menu.rows[2].band = QColor(0x35, 0x84, 0xe4);
    const QImage gray = TextFixtures::render(menu).convertToFormat(QImage::Format_Grayscale8);
    TextBands::Band band;
    band.area = gray.rect().adjusted(menu.margin / 2, menu.margin / 2, -menu.margin / 2, -menu.margin / 2);
    band.glyphHeight = band.area.height();
    band.picture = gray.copy(band.area);

    RecognitionEnginePool engines(1, tesseract::PSM_SINGLE_BLOCK);
    QVERIFY(engines.waitUntilStarted());
    QList<BandReading::Piece> pieces;
    // Time enough for every reading: how the band's lines come back is the point here.
    BandReading::Limit limit({}, std::chrono::minutes(1), std::chrono::minutes(1));
    engines.run({[&](RecognitionEngine &engine) { pieces = BandReading::read(engine, band, limit); }});
    QStringList texts;
    for (const BandReading::Piece &piece : std::as_const(pieces))
        texts.append(piece.text);
    const QByteArray read = texts.join(u" | "_s).toUtf8();
    // Each line comes back once; the highlighted one may be lost in the block.
    const QStringList truth = TextFixtures::truthLines(menu);
    for (qsizetype i = 0; i < truth.size(); ++i) {
        const auto copies = std::count_if(texts.cbegin(), texts.cend(), [&](const QString &text) {
            return TextFixtures::characterErrorRate(text, truth[i]) <= 0.34;
        });
        QVERIFY2(copies == 1 || (i == 2 && copies == 0), read.constData());
    }
}

void TestRecognition::boxesFollowTheLines()
{
    // Lines far apart in a wide picture: each box lies where its line was drawn.
    const QStringList lines{u"第一行文字"_s, u"Second line"_s, u"第三行 third"_s};
    TextFixtures::Style style;
    style.pixelSize = 20;
    style.lineSpacing = 60;
    style.margin = 30;
    const QImage image = TextFixtures::render(lines, style, QSize(600, 330));
    const QList<int> tops = TextFixtures::lineTops(lines, style);

    const RecognitionOutcome outcome = recognise(save(image, u"boxes.png"_s));
    QVERIFY(!outcome.error);
    QCOMPARE(outcome.lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QRectF r = outcome.lines[i].rect;
        QCOMPARE(outcome.lines[i].text, lines[i]);
        // Top-left origin, fractions of the picture.
        QVERIFY2(qAbs(r.y() * image.height() - tops[i]) < 12,
                 qPrintable(QString::number(r.y() * image.height())));
        QVERIFY(qAbs(r.x() * image.width() - style.margin) < 6);
        QVERIFY(r.height() * image.height() > 10 && r.height() * image.height() < 36);
        QVERIFY(r.right() <= 1.0 && r.bottom() <= 1.0);
    }
}

void TestRecognition::wideGapsSplitALine()
{
    // Two columns of a table: each cell is a line of its own, read left to right, and
    // the two Chinese cells are not run together.
    QImage image(640, 110, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font(TextFixtures::fontFamily());
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(20, 40, u"文件名称"_s);
        painter.drawText(340, 40, u"修改日期"_s);
        painter.drawText(20, 85, u"Report draft"_s);
        painter.drawText(340, 85, u"Last week"_s);
    }
    const RecognitionOutcome outcome = recognise(save(image, u"columns.png"_s));
    QVERIFY(!outcome.error);
    QStringList texts;
    for (const OverlayTextSegment &segment : outcome.lines)
        texts.append(segment.text);
    QCOMPARE(texts, (QStringList{u"文件名称"_s, u"修改日期"_s, u"Report draft"_s, u"Last week"_s}));
    QVERIFY(outcome.lines[1].rect.x() > 0.5);
    QVERIFY(outcome.lines[0].rect.right() < 0.3);
}

void TestRecognition::blankImagesHaveNoText_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("white") << QSize(600, 200) << QColor(Qt::white);
    QTest::newRow("black") << QSize(600, 200) << QColor(Qt::black);
    QTest::newRow("one pixel") << QSize(1, 1) << QColor(Qt::gray);
    QTest::newRow("whole 4K screen") << QSize(3840, 2160) << QColor(Qt::white);
}

void TestRecognition::blankImagesHaveNoText()
{
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const RecognitionOutcome outcome = recognise(save(image, u"blank.png"_s));
    QVERIFY(!outcome.error);
    QVERIFY(outcome.lines.isEmpty());
}

void TestRecognition::unreadableFileIsAnError()
{
    const RecognitionOutcome outcome = recognise(m_dir.filePath(u"does-not-exist.png"_s));
    QVERIFY(outcome.error);
    QVERIFY(!outcome.error->isEmpty());
}

QTEST_MAIN(TestRecognition)
#include "tst_recognition.moc"
