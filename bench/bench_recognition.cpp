// Recognition quality and speed.
//
//   bench_recognition [--psm block|auto|sparse] [--upscale N] [--dir DIR] [--no-render] [--capture N]
//
// --dir DIR     every DIR/*.png with a DIR/*.txt beside it (the true lines, one a line)
// (default)     a rendered set: Noto Sans CJK SC, 12-22 px, light and dark, Chinese,
//               English and mixed lines
// --capture N   N rounds of capture + recognition of a 600 x 200 region shown in a window
//               (needs an X server: run under Xvfb; the helper is found beside this
//               program's build tree or through QUORVANE_CAPTURE_HELPER)
//
// Prints per file the recognised lines, the character error rate (white space ignored)
// and the time, then the median and the 95th percentile.
#include "support/TextFixtures.h"

#include "platform/CaptureCommand.h"
#include "platform/ScreenGeometry.h"
#include "platform/TextRecognizer.h"
#include "workflow/AppWorkflow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Sample {
    QString name;
    QString imagePath;
    QStringList truth;
};

const QStringList chineseLines{
    u"系统截图命令执行失败"_s,       u"请先完成首次设置"_s,         u"所选区域里没有识别到可翻译文字"_s,
    u"可以试试扩大一点范围"_s,       u"屏幕录制授权还在确认中"_s,   u"今天下午三点在会议室讨论新版本"_s,
    u"文件已保存到桌面"_s,           u"网络连接已断开，请稍后重试"_s, u"确认删除这条记录吗？"_s,
    u"正在下载语言资源"_s,           u"设置已更新"_s,               u"翻译完成，结果已复制到剪贴板"_s,
};
const QStringList englishLines{
    u"The quick brown fox jumps over the lazy dog"_s, u"Open the settings window"_s,
    u"Your changes have been saved."_s,                u"Connection lost, retrying in 5 seconds"_s,
    u"Select the area you want to translate"_s,        u"Press Escape to cancel"_s,
    u"Download complete"_s,                            u"Invalid API key"_s,
    u"Meeting moved to Thursday at 3 PM"_s,            u"Check for updates"_s,
};
const QStringList mixedLines{
    u"使用 DeepSeek 翻译"_s,       u"下载 Xcode 15 以后再试"_s, u"API Key 无效"_s,
    u"按 Command+2 开始截图"_s,    u"已连接到 Wi-Fi 网络"_s,     u"打开 GitHub 项目主页"_s,
};

QList<Sample> renderedSamples(const QString &dir)
{
    QList<Sample> samples;
    const QList<std::pair<QString, QStringList>> sets{{u"zh"_s, chineseLines}, {u"en"_s, englishLines},
                                                      {u"mixed"_s, mixedLines}};
    int rotation = 0;
    for (const auto &[setName, pool] : sets) {
        for (int size : {12, 14, 16, 18, 20, 22}) {
            for (bool dark : {false, true}) {
                QStringList lines;
                const int count = 1 + (rotation % 4);
                for (int i = 0; i < count; ++i)
                    lines.append(pool[(rotation + i) % pool.size()]);
                ++rotation;
                TextFixtures::Style style;
                style.pixelSize = size;
                style.darkBackground = dark;
                const QString name = u"%1-%2px-%3"_s.arg(setName).arg(size).arg(dark ? u"dark"_s : u"light"_s);
                const QString path = QDir(dir).filePath(name + u".png"_s);
                TextFixtures::render(lines, style).save(path);
                samples.append({name, path, lines});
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

void printSummary(QTextStream &out, const QString &what, const QList<double> &times, const QList<double> &cers)
{
    out << what << u": n="_s << times.size() << u"  time median "_s << QString::number(percentile(times, 0.5), 'f', 1)
        << u" ms, p95 "_s << QString::number(percentile(times, 0.95), 'f', 1) << u" ms"_s;
    if (!cers.isEmpty()) {
        double sum = 0;
        for (double c : cers)
            sum += c;
        out << u"  CER mean "_s << QString::number(100 * sum / double(cers.size()), 'f', 2) << u"%, median "_s
            << QString::number(100 * percentile(cers, 0.5), 'f', 2) << u"%, p95 "_s
            << QString::number(100 * percentile(cers, 0.95), 'f', 2) << u"%"_s;
    }
    out << Qt::endl;
}

// A window that shows one picture at a fixed place on the screen.
class PictureWindow : public QWidget
{
public:
    explicit PictureWindow(const QImage &image)
        : m_image(image)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setFixedSize(image.size());
    }
    void setImage(const QImage &image)
    {
        m_image = image;
        repaint();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"psm"_s, u"Page segmentation: block, auto or sparse."_s, u"mode"_s, u"block"_s});
    parser.addOption({u"upscale"_s, u"Enlargement of small images before recognition."_s, u"factor"_s, u"2"_s});
    parser.addOption({u"dir"_s, u"A directory of PNG files with their true text beside them."_s, u"dir"_s});
    parser.addOption({u"no-render"_s, u"Skip the rendered set."_s});
    parser.addOption({u"capture"_s, u"Rounds of capture + recognition of 600 x 200 (X server needed)."_s, u"n"_s, u"0"_s});
    parser.process(app);

    QTextStream out(stdout);
    const QString psm = parser.value(u"psm"_s);
    const auto mode = psm == u"auto" ? TesseractTextRecognizer::PageSegmentation::automatic
        : psm == u"sparse"           ? TesseractTextRecognizer::PageSegmentation::sparseText
                                     : TesseractTextRecognizer::PageSegmentation::singleBlock;
    TesseractTextRecognizer recognizer(mode);
    recognizer.setUpscaleFactor(parser.value(u"upscale"_s).toInt());

    QElapsedTimer timer;
    timer.start();
    if (!recognizer.start()) {
        out << u"the recognizer cannot start"_s << Qt::endl;
        return 1;
    }
    out << u"recognizer start-up (once per process): "_s << timer.elapsed() << u" ms"_s << Qt::endl;

    AppWorkflow::Services services;
    services.textRecognizer = &recognizer;
    AppWorkflow workflow(services);

    QTemporaryDir scratch;
    QList<Sample> samples;
    if (parser.isSet(u"dir"_s))
        samples += directorySamples(parser.value(u"dir"_s));
    if (!parser.isSet(u"no-render"_s))
        samples += renderedSamples(scratch.path());

    QList<double> times, cers;
    for (const Sample &sample : samples) {
        timer.restart();
        const RecognitionOutcome outcome = workflow.recognizeText(sample.imagePath);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const QString text = AppWorkflow::joinedText(outcome.lines);
        const double cer = TextFixtures::characterErrorRate(text, sample.truth.join(u'\n'));
        times.append(ms);
        cers.append(cer);
        QStringList shown;
        for (const OverlayTextSegment &line : outcome.lines)
            shown.append(line.text);
        out << sample.name << u"  "_s << QString::number(ms, 'f', 1) << u" ms  CER "_s
            << QString::number(100 * cer, 'f', 1) << u"%  "_s << shown.join(u" | "_s) << Qt::endl;
    }
    if (!samples.isEmpty())
        printSummary(out, u"recognition"_s, times, cers);

    const int rounds = parser.value(u"capture"_s).toInt();
    if (rounds > 0) {
        if (QGuiApplication::platformName() != u"xcb") {
            out << u"--capture needs an X server (run under Xvfb)"_s << Qt::endl;
            return 1;
        }
        if (qEnvironmentVariableIsEmpty("QUORVANE_CAPTURE_HELPER")) {
            const QString besideBuild = QDir(QCoreApplication::applicationDirPath()).filePath(u"../src/quorvane-capture"_s);
            qputenv("QUORVANE_CAPTURE_HELPER", QFileInfo(besideBuild).absoluteFilePath().toLocal8Bit());
        }
        QList<double> captureTimes, captureCers;
        PictureWindow window(QImage(600, 200, QImage::Format_RGB32));
        window.move(100, 100);
        window.show();
        settle(300);
        const QRectF qtRect(100, 100, 600, 200);
        for (int round = 0; round < rounds; ++round) {
            QStringList lines;
            const QStringList pool = round % 3 == 0 ? chineseLines : round % 3 == 1 ? englishLines : mixedLines;
            const int count = 1 + round % 4;
            for (int i = 0; i < count; ++i)
                lines.append(pool[(round + i) % pool.size()]);
            TextFixtures::Style style;
            style.pixelSize = 14 + 2 * (round % 5);
            style.darkBackground = round % 2 == 1;
            style.lineSpacing = count == 4 && style.pixelSize >= 20 ? 4 : 0;
            window.setImage(TextFixtures::render(lines, style, QSize(600, 200)));
            settle(50);

            timer.restart();
            const CaptureOutcome capture = workflow.captureImage(QtScreenProvider::toGlobal(qtRect));
            RecognitionOutcome outcome;
            if (capture.result)
                outcome = workflow.recognizeText(capture.result->filePath);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (capture.result)
                QFile::remove(capture.result->filePath);
            if (!capture.result) {
                out << u"capture failed: "_s << (capture.error ? capture.error->localizedDescription : u"no image"_s)
                    << Qt::endl;
                return 1;
            }
            const double cer =
                TextFixtures::characterErrorRate(AppWorkflow::joinedText(outcome.lines), lines.join(u'\n'));
            captureTimes.append(ms);
            captureCers.append(cer);
            out << u"capture+recognition 600x200, "_s << count << u" lines "_s << style.pixelSize << u" px "_s
                << (style.darkBackground ? u"dark"_s : u"light"_s) << u"  "_s << QString::number(ms, 'f', 1)
                << u" ms  CER "_s << QString::number(100 * cer, 'f', 1) << u"%"_s << Qt::endl;
        }
        printSummary(out, u"capture+recognition 600x200"_s, captureTimes, captureCers);
    }
    return 0;
}
