// How long one frame of the result text takes to paint: the compact block, a many-line
// positioned layer, and a whole pinned card. A frame must stay well under 16 ms.
#include "overlays/PinnedTranslationCardView.h"
#include "platform/DisplayServer.h"
#include "platform/ScreenGeometry.h"
#include "core/ResultTextLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double dpr = qEnvironmentVariableIsSet("BENCH_DPR") ? qEnvironmentVariable("BENCH_DPR").toDouble() : 1.0;

    ResultTextInputs compact;
    compact.translatedText = u"这是一个较长的中文翻译结果，用来衡量紧凑布局在换行、缩放和阴影下绘制一帧需要多少时间。"_s;
    compact.layoutSize = QSizeF(360, 160);
    compact.positionedTestWidth = 120;

    ResultTextInputs positioned;
    positioned.layoutSize = QSizeF(900, 600);
    positioned.positionedTestWidth = 900;
    for (int i = 0; i < 16; ++i) {
        const QRectF rect(0.03, 0.02 + i * 0.06, 0.9, 0.05);
        positioned.sourceSegments.append(OverlayTextSegment(u"Recognised line number %1 of the page"_s.arg(i), rect));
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
    X11DisplayServer display;
    PinnedTranslationCardView card(snapshot, screens, display, {});
    card.toggleResizeMode();
    QImage target((QSizeF(card.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    report("pinned card 360x160, resize mode", [&] { card.render(&target); });
    return 0;
}
