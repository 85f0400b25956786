// How long one frame of the result text takes to paint: the compact block, a many-line
// positioned layer, and a whole pinned card. A frame must stay well under 16 ms. Long
// replies (10k, 50k and 200k characters without a line feed) are painted on a card of
// their own: its first frame, its later frames, and the text layer painted alone. Replies
// that gain no width as they go (one letter under 300,000 or 1,000,000 combining accents,
// 1.3 million zero-width spaces) are timed per layout as well, on a card and on the expanded
// overlay 1,800 and 3,800 points wide; so are two words with 3,000 spaces or zero-width
// spaces between them, which fit a 420 x 140 card whole.
#include "core/ResultTextLayout.h"
#include "overlays/PinnedTranslationCardView.h"
#include "platform/ScreenGeometry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void report(const char *name, const std::function<void()> &frame)
{
    for (int i = 0; i < 5; ++i)
        frame();
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        frame();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %6.2f ms   p95 %6.2f ms   max %6.2f ms\n", name, ms[ms.size() / 2],
                ms[ms.size() * 95 / 100], ms.back());
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

enum class Reply { chinese, english, unbroken };

// A reply of `length` characters with no line feed: Chinese sentences, English words, or
// one unbroken run of letters with no place to break a line but anywhere.
QString longReply(qsizetype length, Reply kind)
{
    const QString piece = kind == Reply::chinese ? u"这是一段很长的译文，没有任何换行符；"_s
        : kind == Reply::english                 ? u"a long reply with no line feed, "_s
                                                 : u"abcdefghijklmnopqrstuvwxyz"_s;
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

// A fresh card showing `text`, handed to `measure` with the time its first frame took.
void withFreshCard(const QString &text, double dpr, const ScreenProvider &screens,
                   const std::function<void(PinnedTranslationCardView &, QImage &, double)> &measure)
{
    PinnedTranslationSnapshot snapshot;
    snapshot.sourceText = u"Source"_s;
    snapshot.translatedText = text;
    snapshot.frame = QRectF(0, 0, 360, 160);
    PinnedTranslationCardView card(snapshot, screens, {});
    QImage target((QSizeF(card.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    QElapsedTimer timer;
    timer.start();
    card.render(&target);
    measure(card, target, msSince(timer));
}

// The first frame of a fresh card showing `text`, the median of its later frames, and the
// median of the text layer painted alone with the card's inputs.
void reportLongReply(const char *name, const QString &text, double dpr, const ScreenProvider &screens)
{
    withFreshCard(text, dpr, screens, [name](PinnedTranslationCardView &card, QImage &target, double first) {
        QElapsedTimer timer;
        std::vector<double> later;
        for (int i = 0; i < 5; ++i) {
            timer.start();
            card.render(&target);
            later.push_back(msSince(timer));
        }
        std::vector<double> layer;
        const ResultTextInputs inputs = card.textInputs();
        for (int i = 0; i < 3; ++i) {
            QPainter p(&target);
            timer.start();
            ResultTextLayout::paintTextLayer(p, QRectF(QPointF(0, 0), inputs.layoutSize), inputs);
            layer.push_back(msSince(timer));
        }
        std::sort(later.begin(), later.end());
        std::sort(layer.begin(), layer.end());
        std::printf("%-34s first frame %8.2f ms   later frames median %8.2f ms   text layer alone %8.2f ms\n",
                    name, first, later[later.size() / 2], layer[layer.size() / 2]);
    });
}

// A reply that adds no width as it goes: `base` followed by `count` copies of `mark`.
QString widthlessReply(const QString &base, QChar mark, qsizetype count)
{
    return base + QString(count, mark);
}

// One layout of the text layer for `inputs`: median and p95 over as many runs as fit in a
// few seconds, at least three; with whether its first block was cut.
void reportLayout(const char *name, const ResultTextInputs &inputs, const char *firstFrame)
{
    std::vector<double> ms;
    QElapsedTimer timer, total;
    total.start();
    bool cut = false;
    while (ms.size() < 3 || (ms.size() < 200 && total.elapsed() < 3000)) {
        timer.start();
        const ResultTextLayout::TextLayer layer =
            ResultTextLayout::layOutTextLayer(inputs.layoutSize, inputs);
        ms.push_back(msSince(timer));
        if (layer.blocks.isEmpty())
            std::printf("no block laid out\n");
        else
            cut = layer.blocks.first().fitted.truncated;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s %s layout median %8.2f ms   p95 %8.2f ms   (%zu runs)%s\n", name, firstFrame,
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.size(), cut ? "   cut" : "");
}

// The first frame of a fresh card showing `text`, then the time of one layout of its text
// layer.
void reportWidthlessReply(const char *name, const QString &text, double dpr, const ScreenProvider &screens)
{
    withFreshCard(text, dpr, screens, [name](PinnedTranslationCardView &card, QImage &, double first) {
        const QByteArray firstFrame =
            QByteArray("first frame ") + QByteArray::number(first, 'f', 2) + " ms  ";
        reportLayout(name, card.textInputs(), firstFrame.constData());
    });
}

// The expanded overlay `width` points wide showing two recognised lines, the first of them
// `text`, positioned.
void reportExpandedOverlay(const char *name, const QString &text, double width)
{
    ResultTextInputs inputs;
    inputs.sourceText = u"source"_s;
    inputs.translatedText = text + u"\nsecond line"_s;
    inputs.translatedSegments = {OverlayTextSegment(text, QRectF(0.02, 0.1, 0.9, 0.3)),
                                 OverlayTextSegment(u"second line"_s, QRectF(0.02, 0.5, 0.9, 0.3))};
    inputs.sourceSegments = inputs.translatedSegments;
    inputs.isExpanded = true;
    inputs.layoutSize = QSizeF(width, 460);
    inputs.positionedTestWidth = width;
    reportLayout(name, inputs, "");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double dpr =
        qEnvironmentVariableIsSet("BENCH_DPR") ? qEnvironmentVariable("BENCH_DPR").toDouble() : 1.0;

    ResultTextInputs compact;
    compact.translatedText =
        u"这是一个较长的中文翻译结果，用来衡量紧凑布局在换行、缩放和阴影下绘制一帧需要多少时间。"_s;
    compact.layoutSize = QSizeF(360, 160);
    compact.positionedTestWidth = 120;

    ResultTextInputs positioned;
    positioned.layoutSize = QSizeF(900, 600);
    positioned.positionedTestWidth = 900;
    for (int i = 0; i < 16; ++i) {
        const QRectF rect(0.03, 0.02 + i * 0.06, 0.9, 0.05);
        positioned.sourceSegments.append(
            OverlayTextSegment(u"Recognised line number %1 of the page"_s.arg(i), rect));
        positioned.translatedSegments.append(OverlayTextSegment(u"识别出的第%1行文字的译文"_s.arg(i), rect));
    }

    auto paintInto = [dpr](const QSizeF &size, const ResultTextInputs &in) {
        QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        return [image, size, in]() mutable {
            image.fill(Qt::transparent);
            QPainter p(&image);
            ResultTextLayout::paintTextLayer(p, QRectF(QPointF(0, 0), size), in);
        };
    };

    std::printf("device pixel ratio %.1f\n", dpr);
    report("compact Chinese block 360x160", paintInto(compact.layoutSize, compact));
    report("positioned 16 lines 900x600", paintInto(positioned.layoutSize, positioned));

    PinnedTranslationSnapshot snapshot;
    snapshot.sourceText = u"Source"_s;
    snapshot.translatedText = compact.translatedText;
    snapshot.frame = QRectF(0, 0, 360, 160);
    const QtScreenProvider screens;
    PinnedTranslationCardView card(snapshot, screens, {});
    card.toggleResizeMode();
    QImage target((QSizeF(card.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    report("pinned card 360x160, resize mode", [&] { card.render(&target); });

    reportWidthlessReply("card, a + 300k combining accents", widthlessReply(u"a"_s, QChar(0x0301), 300'000),
                         dpr, screens);
    reportWidthlessReply("card, a + 1M combining accents", widthlessReply(u"a"_s, QChar(0x0301), 1'000'000),
                         dpr, screens);
    reportWidthlessReply("card, 1.3M zero-width spaces", widthlessReply(QString(), QChar(0x200B), 1'300'000),
                         dpr, screens);
    const QString marks = widthlessReply(u"a"_s, QChar(0x0301), 300'000);
    reportExpandedOverlay("expanded 1800 pt, a + 300k combining accents", marks, 1800);
    reportExpandedOverlay("expanded 3800 pt, a + 300k combining accents", marks, 3800);

    // Two words with what takes no room between them, on a 420 x 140 card.
    for (const auto &[between, label] :
         {std::pair(QChar(u' '), "spaces"), std::pair(QChar(0x200B), "ZWSP")}) {
        ResultTextInputs words;
        words.host = ResultTextInputs::Host::pinnedCard;
        words.sourceText = u"source"_s;
        words.translatedText = u"Hello"_s + QString(3000, between) + u"world"_s;
        words.layoutSize = QSizeF(420, 140);
        words.positionedTestWidth = 420;
        const QByteArray name = QByteArray("card 420x140, Hello + 3000 ") + label + " + world";
        reportLayout(name.constData(), words, "");
    }

    // Replies are taken up to 4 MB.
    for (const qsizetype length : {10'000, 50'000, 200'000, 4'000'000}) {
        for (const auto &[kind, label] :
             {std::pair(Reply::chinese, "Chinese"), std::pair(Reply::english, "English"),
              std::pair(Reply::unbroken, "unbroken")}) {
            const QByteArray name =
                QByteArray("card, ") + QByteArray::number(length / 1000) + "k chars " + label;
            reportLongReply(name.constData(), longReply(length, kind), dpr, screens);
        }
    }
    return 0;
}
