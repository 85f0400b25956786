// How long one frame of the result text takes to paint: the compact block, a many-line
// positioned layer, and a whole pinned card. A frame must stay well under 16 ms. Long
// replies (10k, 50k and 200k characters without a line feed) are painted on a card of
// their own: its first frame, its later frames, and the text layer painted alone. Replies
// that gain no width as they go (one letter under 300,000 or 1,000,000 combining accents,
// 1.3 million zero-width spaces) are timed per layout as well.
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

// The first frame of a fresh card showing `text`, then the time of one layout of its text
// layer (median and p95 over as many runs as fit in a few seconds, at least three).
void reportWidthlessReply(const char *name, const QString &text, double dpr, const ScreenProvider &screens)
{
    withFreshCard(text, dpr, screens, [name](PinnedTranslationCardView &card, QImage &, double first) {
        const ResultTextInputs inputs = card.textInputs();
        std::vector<double> ms;
        QElapsedTimer timer, total;
        total.start();
        while (ms.size() < 3 || (ms.size() < 200 && total.elapsed() < 3000)) {
            timer.start();
            const ResultTextLayout::TextLayer layer =
                ResultTextLayout::layOutTextLayer(inputs.layoutSize, inputs);
            ms.push_back(msSince(timer));
            if (layer.blocks.isEmpty())
                std::printf("no block laid out\n");
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-34s first frame %8.2f ms   layout median %8.2f ms   p95 %8.2f ms   (%zu runs)\n", name,
                    first, ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.size());
    });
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
