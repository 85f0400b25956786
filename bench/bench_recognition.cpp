// Recognition quality and speed, beside the tesseract command line's on the same pictures.
//
//   bench_recognition [--rounds N] [--dir DIR] [--no-render] [--no-cli] [--verbose]
//                     [--keep DIR] [--capture N] [--screens]
//
// (default)     a generated set of 28 pictures a round: sans and serif CJK and Latin
//               families, 12-28 px, light, dark, coloured and highlighted grounds,
//               Chinese, English, mixed, full-width and curly punctuation, short labels,
//               two-column rows and dark title bands over lighter text; then, once, a
//               Chinese line with curly quotes alone in each CJK family at every size,
//               on a light and on a dark ground
// --dir DIR     also every DIR/*.png with a DIR/*.txt beside it (the true lines)
// --capture N   N rounds of capture + recognition of a 600 x 200 region shown in a window
//               (needs an X server: run under Xvfb; the helper is found beside this
//               program's build tree or through QUORVANE_CAPTURE_HELPER)
// --screens     whole screens selected at once: a busy interface (a grid of flat grey
//               buttons, each a dark icon and a word in 13 px DejaVu Sans) at 1440 x 900,
//               1920 x 1080 and 3840 x 2160, grain (random noise), a photograph-like
//               picture (smooth gradients and noise) and ordinary text filling the screen;
//               for each, the time and memory of finding its bands alone, then the time
//               and processor time of the whole reading, the lines read and the process's
//               peak memory (VmHWM) during it
//
// Prints the pictures read wrong (--verbose: every picture), then for our recognizer and
// for `tesseract img stdout -l chi_sim+eng` (one process per picture), in its default page
// segmentation and with --psm 6 (one block of text): the pooled character error rate
// (errors over all characters, white space ignored), the true lines that came back
// missing, the lines that came back repeated, and the median and 95th percentile of the
// time per picture; the same for the quote lines alone. The machine's load average comes
// first: the times are only as quiet as the machine was.
//
// A true line is missing when no recognised line holds even half of its characters in
// order. A recognised line is a repeat when it is one copy too many: each recognised line
// is taken for the true line it is nearest to (fewest edits for that line's length), and
// once a true text has come back as often as the truth holds it, every further line that
// holds at least half of it is a repeat; and a recognised text that some line before it
// already had is a repeat too, where the truth holds that text at most once.
#include "support/PictureWindow.h"
#include "support/TestServices.h"
#include "support/TextFixtures.h"

#include "platform/CaptureCommand.h"
#include "platform/ProcessMemory.h"
#include "platform/ScreenGeometry.h"
#include "platform/TextBands.h"
#include "platform/TextRecognizer.h"
#include "workflow/AppWorkflow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Sample {
    QString name;
    QString imagePath;
    QStringList truth;
};

const QStringList chineseLines{
    u"系统截图命令执行失败"_s,
    u"请先完成首次设置"_s,
    u"所选区域里没有识别到可翻译文字"_s,
    u"可以试试扩大一点范围"_s,
    u"屏幕录制授权还在确认中"_s,
    u"今天下午三点在会议室讨论新版本"_s,
    u"文件已保存到桌面"_s,
    u"网络连接已断开，请稍后重试"_s,
    u"确认删除这条记录吗？"_s,
    u"正在下载语言资源"_s,
    u"设置已更新"_s,
    u"翻译完成，结果已复制到剪贴板"_s,
};
const QStringList englishLines{
    u"The quick brown fox jumps over the lazy dog"_s,
    u"Open the settings window"_s,
    u"Your changes have been saved."_s,
    u"Connection lost, retrying in 5 seconds"_s,
    u"Select the area you want to translate"_s,
    u"Press Escape to cancel"_s,
    u"Download complete"_s,
    u"Invalid API key"_s,
    u"Meeting moved to Thursday at 3 PM"_s,
    u"Check for updates"_s,
};
const QStringList mixedLines{
    u"使用 DeepSeek 翻译"_s,       u"下载 Xcode 15 以后再试"_s,   u"API Key 无效"_s,
    u"按 Command+2 开始截图"_s,    u"已连接到 Wi-Fi 网络"_s,      u"打开 GitHub 项目主页"_s,
    u"共 128 个文件，约 3.5 GB"_s, u"请在 Settings 中开启 OCR"_s,
};
// Full-width and curly punctuation, in Chinese and in English.
const QStringList punctuationLines{
    u"他说：“今天不去了。”"_s,     u"请选择（可选）：语言、地区"_s, u"《用户手册》第三章"_s,
    u"It’s “ready” — isn’t it?"_s, u"价格：￥128，约 $18"_s,        u"‘单引号’与“双引号”"_s,
    u"注意！文件名不能为空；"_s,   u"Don’t close the window…"_s,
};
// Chinese lines with curly quotes, each drawn alone and wholly in one CJK family, whose
// own quote marks are wide and stand apart from the characters.
const QStringList quoteLines{u"他说：“今天不去了。”"_s, u"‘单引号’与“双引号”"_s};
const QStringList labelTexts{
    u"确定"_s,   u"取消"_s, u"保存"_s, u"设置"_s, u"OK"_s,   u"Cancel"_s,   u"Save as…"_s,
    u"下一步"_s, u"File"_s, u"Edit"_s, u"帮助"_s, u"View"_s, u"历史记录"_s, u"Sign in"_s,
};
const QList<QStringList> columnRows{
    {u"文件名称"_s, u"修改日期"_s}, {u"Report draft"_s, u"Last week"_s}, {u"用户名"_s, u"zhang.wei"_s},
    {u"Language"_s, u"简体中文"_s}, {u"存储空间"_s, u"12.5 GB 可用"_s},  {u"Status"_s, u"已连接"_s},
    {u"快捷键"_s, u"Super+2"_s},    {u"版本"_s, u"1.4.2 (build 88)"_s},
};

const QStringList cjkFamilies{u"Noto Sans CJK SC"_s,  u"Noto Serif CJK SC"_s, u"WenQuanYi Micro Hei"_s,
                              u"WenQuanYi Zen Hei"_s, u"AR PL UMing CN"_s,    u"AR PL UKai CN"_s};
const QStringList latinFamilies{u"DejaVu Sans"_s, u"DejaVu Serif"_s, u"Liberation Sans"_s,
                                u"Liberation Serif"_s, u"Noto Sans CJK SC"_s};
const QList<int> pixelSizes{12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28};

struct Colours {
    QColor ground;
    QColor text;
};
// Coloured grounds people read text on: a blue title bar, pale notices, a dark red
// warning, grey placeholder text.
const QList<Colours> colouredGrounds{{QColor(0x2b, 0x57, 0x97), Qt::white},
                                     {QColor(0xe8, 0xf4, 0xe8), QColor(0x1d, 0x4d, 0x1d)},
                                     {QColor(0xff, 0xf3, 0xc4), QColor(0x5a, 0x44, 0x00)},
                                     {QColor(0x7a, 0x1f, 0x1f), QColor(0xff, 0xe0, 0xe0)},
                                     {QColor(0xf5, 0xf5, 0xf5), QColor(0x8a, 0x8a, 0x8a)}};
// Highlighted rows: a selection, a marker pen, a hovered list item.
const QList<Colours> highlights{{QColor(0x38, 0x75, 0xd7), Qt::white},
                                {QColor(0xff, 0xeb, 0x3b), Qt::black},
                                {QColor(0xe5, 0xf1, 0xfb), QColor(0x10, 0x10, 0x10)}};

enum class Kind { chinese, english, mixed, punctuation, labels, columns, banner };
const QList<std::pair<Kind, QString>> kinds{{Kind::chinese, u"zh"_s},    {Kind::english, u"en"_s},
                                            {Kind::mixed, u"mixed"_s},   {Kind::punctuation, u"punct"_s},
                                            {Kind::labels, u"labels"_s}, {Kind::columns, u"columns"_s},
                                            {Kind::banner, u"banner"_s}};
const QStringList grounds{u"light"_s, u"dark"_s, u"coloured"_s, u"highlighted"_s};

// The broadened set: every kind of text on every kind of ground, the fonts and sizes
// turning through their lists so that each picture differs from the others.
TextFixtures::Scene makeScene(int index, Kind kind, int groundKind, std::mt19937 &random)
{
    auto pick = [&random](const auto &list) { return list[int(random() % quint32(list.size()))]; };
    const int size = pixelSizes[(index * 5) % pixelSizes.size()];
    const QStringList families{latinFamilies[(index * 3) % latinFamilies.size()],
                               cjkFamilies[(index * 7 / 4) % cjkFamilies.size()]};
    TextFixtures::Scene scene;
    Colours colours{Qt::white, QColor(0x10, 0x10, 0x10)};
    if (groundKind == 1)
        colours = {QColor(0x1e, 0x1e, 0x22), QColor(0xf0, 0xf0, 0xf0)};
    else if (groundKind == 2)
        colours = colouredGrounds[index % colouredGrounds.size()];
    scene.ground = colours.ground;

    auto row = [&](QStringList cells, int pixelSize = 0) {
        TextFixtures::Row r;
        r.cells = std::move(cells);
        r.pixelSize = pixelSize ? pixelSize : size;
        r.families = families;
        r.foreground = colours.text;
        return r;
    };
    const int count = 1 + int(random() % 4);
    switch (kind) {
    case Kind::chinese:
    case Kind::english:
    case Kind::mixed:
    case Kind::punctuation: {
        const QStringList &pool = kind == Kind::chinese ? chineseLines
            : kind == Kind::english                     ? englishLines
            : kind == Kind::mixed                       ? mixedLines
                                                        : punctuationLines;
        const int first = int(random() % quint32(pool.size()));
        for (int i = 0; i < count; ++i)
            scene.rows.append(row({pool[(first + i) % pool.size()]}));
        break;
    }
    case Kind::labels: {
        QStringList cells;
        const int first = int(random() % quint32(labelTexts.size()));
        for (int i = 0; i < count; ++i)
            cells.append(labelTexts[(first + i) % labelTexts.size()]);
        scene.rows.append(row(cells));
        break;
    }
    case Kind::columns: {
        const int first = int(random() % quint32(columnRows.size()));
        for (int i = 0; i < count; ++i)
            scene.rows.append(row(columnRows[(first + i) % columnRows.size()]));
        break;
    }
    case Kind::banner: {
        // Large Chinese on a dark band above smaller lines on the picture's own ground:
        // a title bar over its content.
        TextFixtures::Row title = row({pick(chineseLines)}, 22 + int(random() % 7));
        const Colours band = colours.ground.lightnessF() < 0.5
            ? Colours{QColor(0xf2, 0xf2, 0xf2), QColor(0x20, 0x20, 0x20)}
            : Colours{QColor(0x20, 0x24, 0x2c), QColor(0xf5, 0xf5, 0xf5)};
        title.band = band.ground;
        title.foreground = band.text;
        scene.rows.append(title);
        for (int i = 1; i < std::max(2, count); ++i)
            scene.rows.append(row({pick(i % 2 ? englishLines : mixedLines)}, std::max(12, size - 6)));
        break;
    }
    }
    if (groundKind == 3) {
        const Colours highlight = highlights[index % highlights.size()];
        TextFixtures::Row &marked = scene.rows[int(random() % quint32(scene.rows.size()))];
        marked.band = highlight.ground;
        marked.foreground = highlight.text;
    }
    return scene;
}

// Writes the scene's picture into dir and pairs it with its true lines.
Sample savedSample(const QString &dir, const QString &name, const TextFixtures::Scene &scene)
{
    const QString path = QDir(dir).filePath(name + u".png"_s);
    TextFixtures::render(scene).save(path, "PNG", 100);
    return {name, path, TextFixtures::truthLines(scene)};
}

QList<Sample> renderedSamples(const QString &dir, int rounds)
{
    QList<Sample> samples;
    std::mt19937 random(17);
    int index = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int groundKind = 0; groundKind < grounds.size(); ++groundKind) {
            for (const auto &[kind, kindName] : kinds) {
                const TextFixtures::Scene scene = makeScene(index, kind, groundKind, random);
                const QString name =
                    u"%1-%2-%3px-%4"_s.arg(index, 3, 10, QChar(u'0'))
                        .arg(kindName + u'-' + grounds[groundKind])
                        .arg(scene.rows.first().pixelSize)
                        .arg(scene.rows.first().families.value(1).section(u' ', 0, 2).remove(u' '));
                samples.append(savedSample(dir, name, scene));
                ++index;
            }
        }
    }
    return samples;
}

QList<Sample> quoteSamples(const QString &dir)
{
    QList<Sample> samples;
    int index = 0;
    for (const QString &family : cjkFamilies) {
        for (int size : pixelSizes) {
            for (const bool dark : {false, true}) {
                TextFixtures::Row row;
                row.cells = {quoteLines[index % quoteLines.size()]};
                row.pixelSize = size;
                row.families = {family};
                row.foreground = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10);
                TextFixtures::Scene scene;
                scene.ground = dark ? QColor(0x1e, 0x1e, 0x22) : QColor(Qt::white);
                scene.rows = {row};
                const QString name = u"quote-%1-%2px-%3-%4"_s.arg(index, 3, 10, QChar(u'0'))
                                         .arg(size)
                                         .arg(dark ? u"dark"_s : u"light"_s)
                                         .arg(QString(family).remove(u' '));
                samples.append(savedSample(dir, name, scene));
                ++index;
            }
        }
    }
    return samples;
}

QList<Sample> directorySamples(const QString &dir)
{
    QList<Sample> samples;
    const QDir d(dir);
    for (const QString &png : d.entryList({u"*.png"_s}, QDir::Files, QDir::Name)) {
        QFile truth(d.filePath(QFileInfo(png).completeBaseName() + u".txt"_s));
        if (!truth.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(truth.readAll()).split(u'\n');
        lines.removeAll(QString());
        samples.append({png, d.filePath(png), lines});
    }
    return samples;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype index = std::min(values.size() - 1, qsizetype(std::ceil(p * double(values.size())) - 1));
    return values[std::max<qsizetype>(0, index)];
}

int commonSubsequence(const QList<uint> &a, const QList<uint> &b)
{
    std::vector<int> previous(size_t(b.size()) + 1, 0), current(size_t(b.size()) + 1, 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j)
            current[size_t(j)] = a[i - 1] == b[j - 1] ? previous[size_t(j - 1)] + 1
                                                      : std::max(previous[size_t(j)], current[size_t(j - 1)]);
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

QList<uint> glyphs(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out.toUcs4();
}

// A true line came back missing when no recognised line holds even half of its
// characters in order: the user would see it untranslated.
int missingLines(const QStringList &truth, const QStringList &recognised)
{
    int missing = 0;
    for (const QString &line : truth) {
        const QList<uint> want = glyphs(line);
        int best = 0;
        for (const QString &got : recognised)
            best = std::max(best, commonSubsequence(want, glyphs(got)));
        if (2 * best < want.size())
            ++missing;
    }
    return missing;
}

// The recognised lines that are copies too many of a line (see the head of this file).
int repeatedLines(const QStringList &truth, const QStringList &recognised)
{
    std::vector<bool> repeat(size_t(recognised.size()), false);
    QHash<QString, int> copies;
    for (qsizetype r = 0; r < recognised.size(); ++r) {
        const QList<uint> got = glyphs(recognised[r]);
        qsizetype nearest = -1;
        double fewest = 0;
        for (qsizetype t = 0; t < truth.size(); ++t) {
            const double edits = double(TextFixtures::editDistance(recognised[r], truth[t]))
                / std::max(1, TextFixtures::characterCount(truth[t]));
            if (nearest < 0 || edits < fewest) {
                nearest = t;
                fewest = edits;
            }
        }
        if (nearest < 0)
            continue;
        const QList<uint> want = glyphs(truth[nearest]);
        if (2 * commonSubsequence(want, got) < want.size())
            continue;
        if (++copies[truth[nearest]] > truth.count(truth[nearest]))
            repeat[size_t(r)] = true;
    }
    for (qsizetype r = 0; r < recognised.size(); ++r) {
        if (!repeat[size_t(r)] && !recognised[r].isEmpty() && truth.count(recognised[r]) <= 1
            && recognised.indexOf(recognised[r]) < r)
            repeat[size_t(r)] = true;
    }
    return int(std::count(repeat.cbegin(), repeat.cend(), true));
}

// The figures of one reader over a set: errors are pooled over all characters.
struct Tally {
    QList<double> times;
    qint64 errors = 0;
    qint64 characters = 0;
    int lines = 0;
    int missing = 0;
    int repeated = 0;

    void add(double ms, const QStringList &recognised, const QStringList &truth)
    {
        times.append(ms);
        errors += TextFixtures::editDistance(recognised.join(u'\n'), truth.join(u'\n'));
        characters += TextFixtures::characterCount(truth.join(u'\n'));
        lines += int(truth.size());
        missing += missingLines(truth, recognised);
        repeated += repeatedLines(truth, recognised);
    }
    double cer() const { return characters ? double(errors) / double(characters) : 0.0; }
};

void printTally(QTextStream &out, const QString &what, const Tally &tally)
{
    out << qSetFieldWidth(34) << Qt::left << what << qSetFieldWidth(0) << u"n="_s << tally.times.size()
        << u"  pooled CER "_s << QString::number(100 * tally.cer(), 'f', 2) << u"% ("_s << tally.errors
        << u"/"_s << tally.characters << u")  missing lines "_s << tally.missing << u"/"_s << tally.lines
        << u"  repeated lines "_s << tally.repeated << u"  time median "_s
        << QString::number(percentile(tally.times, 0.5), 'f', 1) << u" ms, p95 "_s
        << QString::number(percentile(tally.times, 0.95), 'f', 1) << u" ms"_s << Qt::endl;
}

QStringList segmentTexts(const QList<OverlayTextSegment> &segments)
{
    QStringList texts;
    for (const OverlayTextSegment &s : segments)
        texts.append(s.text);
    return texts;
}

// The tesseract command line as screen translators on Linux call it: one process per
// picture, Chinese and English, its default page segmentation or the one given
// (6, one block of text, reads a selection best).
std::optional<QStringList> commandLineReading(const QString &imagePath, const QStringList &segmentation = {})
{
    QProcess process;
    // One OpenMP thread: its spinning threads make the command line take seconds to
    // minutes per picture on a machine that is busy with anything else.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"OMP_THREAD_LIMIT"_s, u"1"_s);
    process.setProcessEnvironment(environment);
    process.start(u"tesseract"_s,
                  QStringList{imagePath, u"stdout"_s, u"-l"_s, u"chi_sim+eng"_s} + segmentation);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) || process.exitCode() != 0)
        return std::nullopt;
    QStringList lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

// A field of /proc/self/status ("VmRSS", "VmHWM"), in kB.
qint64 statusKiB(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The processor time the process has spent, all its threads, in milliseconds.
double processorMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Starts the process's high-water mark again from its resident set now.
void restartPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Screen {
    QString name;
    QImage picture;
    QStringList truth; // empty: the picture holds no text
};

// A busy interface: a grid of flat grey buttons on a light window, each a small dark icon
// and a word in 13 px DejaVu Sans, columns x rows of them filling the screen.
Screen busyScreen(QSize size, int columns, int rows)
{
    static const QStringList words{u"Open"_s,   u"Save"_s,   u"Copy"_s,    u"Paste"_s,  u"Print"_s,
                                   u"Share"_s,  u"Delete"_s, u"Rename"_s,  u"Export"_s, u"Import"_s,
                                   u"Search"_s, u"Help"_s,   u"Undo"_s,    u"Redo"_s,   u"Zoom"_s,
                                   u"Crop"_s,   u"Rotate"_s, u"Refresh"_s, u"Upload"_s, u"Filter"_s};
    Screen screen{
        u"busy interface %1x%2, %3 buttons"_s.arg(size.width()).arg(size.height()).arg(columns * rows),
        QImage(size, QImage::Format_RGB32),
        {}};
    screen.picture.fill(QColor(0xf2, 0xf2, 0xf2));
    QPainter painter(&screen.picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(13);
    painter.setFont(font);
    const int cellWidth = size.width() / columns;
    const int cellHeight = size.height() / rows;
    int index = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QString &word = words[index++ % words.size()];
            const QRect button(column * cellWidth + 8, row * cellHeight + (cellHeight - 30) / 2,
                               std::min(cellWidth - 16, 112), 30);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xc4, 0xc4, 0xc4));
            painter.drawRect(button);
            // The icon: a dark block, itself a region of flat colour within the button.
            const QRect icon(button.left() + 6, button.center().y() - 6, 18, 12);
            painter.setBrush(QColor(0x30, 0x30, 0x30));
            painter.drawRect(icon);
            painter.setPen(QColor(0x10, 0x10, 0x10));
            painter.drawText(button.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, word);
            screen.truth.append(word);
        }
    }
    return screen;
}

Screen grainScreen(QSize size)
{
    return {u"grain %1x%2"_s.arg(size.width()).arg(size.height()), TextFixtures::grain(size), {}};
}

Screen photographScreen(QSize size)
{
    return {u"photograph %1x%2"_s.arg(size.width()).arg(size.height()), TextFixtures::photograph(size), {}};
}

// Ordinary text filling the screen: long lines of Chinese, English and both.
Screen textScreen(QSize size)
{
    TextFixtures::Style style;
    style.pixelSize = 16;
    style.margin = 20;
    QFont font(TextFixtures::fontFamily());
    font.setPixelSize(style.pixelSize);
    const QFontMetrics metrics(font);
    const QList<QStringList> pools{chineseLines, englishLines, mixedLines};
    QStringList lines;
    int next = 0;
    while (style.margin + int(lines.size() + 1) * metrics.height() * 3 / 2 < size.height() - style.margin) {
        const QStringList &pool = pools[lines.size() % pools.size()];
        QString line;
        for (;;) {
            const QString &part = pool[next++ % pool.size()];
            const QString longer = line.isEmpty() ? part : line + u' ' + part;
            if (metrics.horizontalAdvance(longer) > size.width() - 2 * style.margin)
                break;
            line = longer;
        }
        lines.append(line);
    }
    return {u"text %1x%2, %3 lines"_s.arg(size.width()).arg(size.height()).arg(lines.size()),
            TextFixtures::render(lines, style, size), lines};
}

void readScreens(QTextStream &out, TesseractTextRecognizer &recognizer)
{
    const QList<std::function<Screen()>> screens{
        [] { return busyScreen(QSize(1440, 900), 9, 18); },
        [] { return busyScreen(QSize(1920, 1080), 12, 21); },
        [] { return busyScreen(QSize(3840, 2160), 12, 18); },
        [] { return grainScreen(QSize(1440, 900)); },
        [] { return photographScreen(QSize(900, 600)); },
        [] { return photographScreen(QSize(1440, 900)); },
        [] { return textScreen(QSize(1440, 900)); },
    };
    out << u"whole screens (peak: the process's VmHWM during the reading, engines included):"_s << Qt::endl;
    QElapsedTimer timer;
    for (const auto &make : screens) {
        const Screen screen = make();
        ProcessMemory::giveBackFreeMemory();
        // Band finding alone, on the grey picture as the reading makes it.
        const QImage gray = screen.picture.convertToFormat(QImage::Format_Grayscale8);
        restartPeak();
        const qint64 before = statusKiB("VmRSS");
        timer.start();
        const qsizetype bands = TextBands::find(gray).size();
        const double findMs = double(timer.nsecsElapsed()) / 1e6;
        const qint64 findKiB = statusKiB("VmHWM") - before;
        ProcessMemory::giveBackFreeMemory();

        restartPeak();
        const double processorBefore = processorMs();
        timer.start();
        const TextRecognitionResult result = recognizer.recognize(screen.picture);
        const double readMs = double(timer.nsecsElapsed()) / 1e6;
        const double readProcessorMs = processorMs() - processorBefore;
        const qint64 peakKiB = statusKiB("VmHWM");
        QStringList texts;
        for (const TextObservation &observation : result.observations) {
            if (observation.topCandidate && !observation.topCandidate->trimmed().isEmpty())
                texts.append(observation.topCandidate->trimmed());
        }
        out << qSetFieldWidth(40) << Qt::left << screen.name << qSetFieldWidth(0) << u"bands "_s << bands
            << u" in "_s << QString::number(findMs, 'f', 1) << u" ms, +"_s << findKiB / 1024
            << u" MB;  read in "_s << QString::number(readMs, 'f', 0) << u" ms (processor "_s
            << QString::number(readProcessorMs, 'f', 0) << u" ms), "_s << texts.size() << u" lines"_s;
        if (!screen.truth.isEmpty())
            out << u" (missing "_s << missingLines(screen.truth, texts) << u"/"_s << screen.truth.size()
                << u")"_s;
        out << u", peak "_s << peakKiB / 1024 << u" MB"_s << Qt::endl;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program does, before anything allocates much.
    ProcessMemory::returnLargeBlocks();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"dir"_s, u"A directory of PNG files with their true text beside them."_s, u"dir"_s});
    parser.addOption({u"no-render"_s, u"Skip the rendered set."_s});
    parser.addOption({u"rounds"_s, u"Rounds of the rendered set (28 pictures each)."_s, u"n"_s, u"4"_s});
    parser.addOption({u"no-cli"_s, u"Skip the tesseract command line."_s});
    parser.addOption({u"verbose"_s, u"Print every picture, not only those read wrong."_s});
    parser.addOption(
        {u"keep"_s, u"Write the rendered pictures into this directory and keep them."_s, u"dir"_s});
    parser.addOption(
        {u"capture"_s, u"Rounds of capture + recognition of 600 x 200 (X server needed)."_s, u"n"_s, u"0"_s});
    parser.addOption({u"screens"_s, u"Whole screens: busy interfaces, grain, photographs, text."_s});
    parser.process(app);

    QTextStream out(stdout);
    QFile loadAverage(u"/proc/loadavg"_s);
    if (loadAverage.open(QIODevice::ReadOnly))
        out << u"load average (1, 5, 15 min): "_s
            << QString::fromLatin1(loadAverage.readAll()).section(u' ', 0, 2) << Qt::endl;
    QElapsedTimer timer;
    timer.start();
    TesseractTextRecognizer recognizer;
    if (!recognizer.start()) {
        out << u"the recognizer cannot start"_s << Qt::endl;
        return 1;
    }
    out << u"recognizer start-up (once per process): "_s << timer.elapsed() << u" ms"_s << Qt::endl;

    // The real capture and recognizer; every other service is a recording fake.
    TestServices fakes;
    QtScreenProvider screens;
    ProcessCaptureCommand captureCommand;
    AppWorkflow::Services services = fakes.services();
    services.screens = &screens;
    services.captureCommand = &captureCommand;
    services.textRecognizer = &recognizer;
    AppWorkflow workflow(services);

    QTemporaryDir scratch;
    const QString pictures = parser.isSet(u"keep"_s) ? parser.value(u"keep"_s) : scratch.path();
    QDir().mkpath(pictures);
    QList<Sample> samples;
    if (parser.isSet(u"dir"_s))
        samples += directorySamples(parser.value(u"dir"_s));
    if (!parser.isSet(u"no-render"_s)) {
        samples += renderedSamples(pictures, parser.value(u"rounds"_s).toInt());
        samples += quoteSamples(pictures);
    }

    const bool withCli = !parser.isSet(u"no-cli"_s);
    const bool verbose = parser.isSet(u"verbose"_s);
    // The readers: ours, the command line in its default mode and with --psm 6.
    const QList<QStringList> cliModes{{}, {u"--psm"_s, u"6"_s}};
    const QStringList readers{u"quorvane recognizer"_s, u"tesseract command line"_s,
                              u"tesseract command line --psm 6"_s};
    std::vector<Tally> all(size_t(readers.size())), quotes(size_t(readers.size()));
    Tally &ours = all[0];
    for (const Sample &sample : samples) {
        const bool quote = sample.name.startsWith(u"quote-"_s);
        timer.restart();
        const RecognitionOutcome outcome = QCoro::waitFor(workflow.recognizeText(sample.imagePath));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const QStringList texts = segmentTexts(outcome.lines);
        const int missingBefore = ours.missing;
        const int repeatedBefore = ours.repeated;
        const qint64 errorsBefore = ours.errors;
        ours.add(ms, texts, sample.truth);
        if (quote)
            quotes[0].add(ms, texts, sample.truth);
        QStringList cliShown;
        for (qsizetype mode = 0; withCli && mode < cliModes.size(); ++mode) {
            timer.restart();
            const std::optional<QStringList> reading = commandLineReading(sample.imagePath, cliModes[mode]);
            const double cliMs = double(timer.nsecsElapsed()) / 1e6;
            if (!reading) {
                out << u"the tesseract command line failed (is tesseract-ocr installed?)"_s << Qt::endl;
                return 1;
            }
            all[size_t(mode + 1)].add(cliMs, *reading, sample.truth);
            if (quote)
                quotes[size_t(mode + 1)].add(cliMs, *reading, sample.truth);
            cliShown.append(reading->join(u" | "_s));
        }
        if (verbose || ours.errors != errorsBefore || ours.repeated != repeatedBefore) {
            out << sample.name << u"  "_s << QString::number(ms, 'f', 1) << u" ms  errors "_s
                << ours.errors - errorsBefore
                << (ours.missing != missingBefore ? u"  LINE MISSING"_s : QString())
                << (ours.repeated != repeatedBefore ? u"  LINE REPEATED"_s : QString()) << u"\n    truth: "_s
                << sample.truth.join(u" | "_s) << u"\n    ours:  "_s << texts.join(u" | "_s);
            if (withCli)
                out << u"\n    cli:   "_s << cliShown[0] << u"\n    psm 6: "_s << cliShown[1];
            out << Qt::endl;
        }
    }
    const qsizetype shown = withCli ? readers.size() : 1;
    if (!samples.isEmpty()) {
        for (qsizetype r = 0; r < shown; ++r)
            printTally(out, readers[r], all[size_t(r)]);
        for (qsizetype r = 1; r < shown; ++r) {
            const Tally &cli = all[size_t(r)];
            out << u"ratio ("_s << readers[r].mid(10) << u" / ours): CER "_s
                << (ours.cer() > 0 ? QString::number(cli.cer() / ours.cer(), 'f', 2) : u"inf"_s)
                << u", median time "_s
                << QString::number(percentile(cli.times, 0.5) / std::max(0.001, percentile(ours.times, 0.5)),
                                   'f', 1)
                << Qt::endl;
        }
    }
    if (!quotes[0].times.isEmpty()) {
        out << u"the quote lines alone:"_s << Qt::endl;
        for (qsizetype r = 0; r < shown; ++r)
            printTally(out, readers[r], quotes[size_t(r)]);
    }

    if (parser.isSet(u"screens"_s))
        readScreens(out, recognizer);

    const int rounds = parser.value(u"capture"_s).toInt();
    if (rounds > 0) {
        if (QGuiApplication::platformName() != u"xcb") {
            out << u"--capture needs an X server (run under Xvfb)"_s << Qt::endl;
            return 1;
        }
        if (qEnvironmentVariableIsEmpty("QUORVANE_CAPTURE_HELPER")) {
            const QString besideBuild =
                QDir(QCoreApplication::applicationDirPath()).filePath(u"../src/quorvane-capture"_s);
            qputenv("QUORVANE_CAPTURE_HELPER", QFileInfo(besideBuild).absoluteFilePath().toLocal8Bit());
        }
        Tally captured;
        QList<double> captureOnly;
        PictureWindow window(QImage(600, 200, QImage::Format_RGB32));
        window.move(100, 100);
        window.show();
        settle(300);
        const QRectF qtRect(100, 100, 600, 200);
        for (int round = 0; round < rounds; ++round) {
            QStringList lines;
            const QStringList pool = round % 3 == 0 ? chineseLines
                : round % 3 == 1                    ? englishLines
                                                    : mixedLines;
            const int count = 1 + round % 4;
            for (int i = 0; i < count; ++i)
                lines.append(pool[(round + i) % pool.size()]);
            TextFixtures::Style style;
            style.pixelSize = 14 + 2 * (round % 5);
            style.darkBackground = round % 2 == 1;
            style.lineSpacing = count == 4 && style.pixelSize >= 20 ? 4 : 0;
            window.setImage(TextFixtures::render(lines, style, QSize(600, 200)));
            // As on the selection road, the helper starts during the pause before the
            // capture and grabs when released.
            std::unique_ptr<PendingCapture> ahead =
                workflow.startCaptureAhead(QtScreenProvider::toGlobal(qtRect));
            settle(50);

            timer.restart();
            const CaptureOutcome capture =
                QCoro::waitFor(workflow.captureImage(QtScreenProvider::toGlobal(qtRect), std::move(ahead)));
            const double captureMs = double(timer.nsecsElapsed()) / 1e6;
            RecognitionOutcome outcome;
            if (capture.result)
                outcome = QCoro::waitFor(workflow.recognizeText(capture.result->filePath));
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (capture.result)
                QFile::remove(capture.result->filePath);
            if (!capture.result) {
                out << u"capture failed: "_s
                    << (capture.error ? capture.error->localizedDescription : u"no image"_s) << Qt::endl;
                return 1;
            }
            const QStringList texts = segmentTexts(outcome.lines);
            const int missingBefore = captured.missing;
            const int repeatedBefore = captured.repeated;
            const qint64 errorsBefore = captured.errors;
            captured.add(ms, texts, lines);
            captureOnly.append(captureMs);
            if (captured.errors != errorsBefore || captured.repeated != repeatedBefore) {
                out << u"capture round "_s << round << u"  errors "_s << captured.errors - errorsBefore
                    << (captured.missing != missingBefore ? u"  LINE MISSING"_s : QString())
                    << (captured.repeated != repeatedBefore ? u"  LINE REPEATED"_s : QString())
                    << u"\n    truth: "_s << lines.join(u" | "_s) << u"\n    ours:  "_s
                    << texts.join(u" | "_s) << Qt::endl;
            }
            if (verbose) {
                out << u"capture+recognition 600x200, "_s << count << u" lines "_s << style.pixelSize
                    << u" px "_s << (style.darkBackground ? u"dark"_s : u"light"_s) << u"  capture "_s
                    << QString::number(captureMs, 'f', 1) << u" ms, total "_s << QString::number(ms, 'f', 1)
                    << u" ms"_s << Qt::endl;
            }
        }
        out << u"capture alone 600x200 (from the helper's release): median "_s
            << QString::number(percentile(captureOnly, 0.5), 'f', 1) << u" ms, p95 "_s
            << QString::number(percentile(captureOnly, 0.95), 'f', 1) << u" ms"_s << Qt::endl;
        printTally(out, u"capture+recognition 600x200"_s, captured);
    }
    return 0;
}
