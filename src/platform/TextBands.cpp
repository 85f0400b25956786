#include "platform/TextBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace TextBands {

namespace {

// The most common grey of some pixels: on a screen, the ground they lie on.
template<typename Pixels> int groundOf(Pixels &&forEachPixel)
{
    std::array<int, 256> histogram{};
    forEachPixel([&histogram](uchar v) { ++histogram[v]; });
    return int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
}

struct Run {
    int top = 0;
    int bottom = 0; // exclusive
    int left = 0;
    int right = 0; // exclusive
    int height() const { return bottom - top; }
    void absorb(const Run &other)
    {
        top = std::min(top, other.top);
        bottom = std::max(bottom, other.bottom);
        left = std::min(left, other.left);
        right = std::max(right, other.right);
    }
};

// Runs of rows that hold ink.
std::vector<Run> inkRuns(const QImage &gray)
{
    const int width = gray.width();
    std::vector<Run> runs;
    bool open = false;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *row = gray.constScanLine(y);
        const int ground = groundOf([row, width](auto count) {
            for (int x = 0; x < width; ++x)
                count(row[x]);
        });
        int left = width, right = -1;
        for (int x = 0; x < width; ++x) {
            if (std::abs(int(row[x]) - ground) > inkContrast) {
                left = std::min(left, x);
                right = x;
            }
        }
        if (right < 0) {
            open = false;
            continue;
        }
        if (!open)
            runs.push_back({y, y + 1, left, right + 1});
        else
            runs.back().absorb({y, y + 1, left, right + 1});
        open = true;
    }
    return runs;
}

// Rules, underlines and specks are no text.
constexpr int minimumGlyphHeight = 5;

// A gap of one row is anti-aliasing between strokes, not between lines; a run far
// smaller than its neighbour (the dots of "i", accents) belongs to that neighbour when it
// lies close, and so does a run too thin to be text (the strokes of 一二三, standing
// apart when no other glyph of the line fills the rows between them).
std::vector<Run> joined(std::vector<Run> runs)
{
    std::vector<Run> out;
    for (const Run &run : runs) {
        if (!out.empty() && run.top - out.back().bottom <= 1)
            out.back().absorb(run);
        else
            out.push_back(run);
    }
    bool merged = true;
    while (merged && out.size() > 1) {
        merged = false;
        for (size_t i = 0; i < out.size() && !merged; ++i) {
            const Run &small = out[i];
            size_t best = i;
            int bestGap = 0;
            for (size_t j : {i - 1, i + 1}) {
                if (j >= out.size())
                    continue;
                const Run &other = out[j];
                const int gap = j < i ? small.top - other.bottom : other.top - small.bottom;
                const bool belongs = (10 * small.height() < 4 * other.height() && 2 * gap <= other.height())
                    || (small.height() < minimumGlyphHeight && gap <= 2 * minimumGlyphHeight);
                if (belongs && (best == i || gap < bestGap)) {
                    best = j;
                    bestGap = gap;
                }
            }
            if (best != i) {
                out[best].absorb(small);
                out.erase(out.begin() + std::ptrdiff_t(i));
                merged = true;
            }
        }
    }
    return out;
}

} // namespace

QRectF Prepared::toPicture(const QRect &box) const
{
    return QRectF(origin.x() + (box.x() - margin) / scale, origin.y() + (box.y() - margin) / scale,
                  box.width() / scale, box.height() / scale);
}

QList<Band> find(const QImage &gray)
{
    constexpr int room = 2;
    const std::vector<Run> runs = joined(inkRuns(gray));
    QList<Band> bands;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run &run = runs[i];
        if (run.height() < minimumGlyphHeight)
            continue;
        // The room around a band stops halfway to its neighbours.
        const int above = i > 0 ? (run.top - runs[i - 1].bottom) / 2 : room;
        const int below = i + 1 < runs.size() ? (runs[i + 1].top - run.bottom) / 2 : room;
        const int top = std::max(0, run.top - std::min(room, above));
        const int bottom = std::min(gray.height(), run.bottom + std::min(room, below));
        const int left = std::max(0, run.left - room);
        const int right = std::min(gray.width(), run.right + room);
        bands.append({QRect(left, top, right - left, bottom - top), run.height()});
    }
    return bands;
}

Prepared prepare(const QImage &gray, const Band &band, int targetHeight)
{
    QImage crop = gray.copy(band.area);
    const int width = crop.width();
    const int height = crop.height();
    const int ground = groundOf([&crop, width, height](auto count) {
        for (int y = 0; y < height; ++y) {
            const uchar *row = crop.constScanLine(y);
            for (int x = 0; x < width; ++x)
                count(row[x]);
        }
    });

    // The ink is what most differs from the ground, darker or lighter; the grey a tenth
    // of the way in from its extreme counts as full ink, so that anti-aliased strokes and
    // pale text come out as black as the engine's training pictures.
    std::array<int, 256> histogram{};
    for (int y = 0; y < height; ++y) {
        const uchar *row = crop.constScanLine(y);
        for (int x = 0; x < width; ++x)
            ++histogram[row[x]];
    }
    int darker = 0, lighter = 0;
    for (int v = 0; v < 256; ++v) {
        if (v < ground - inkContrast)
            darker += histogram[size_t(v)];
        else if (v > ground + inkContrast)
            lighter += histogram[size_t(v)];
    }
    const bool lightInk = lighter > darker;
    const int inkPixels = std::max(1, lightInk ? lighter : darker);
    int ink = lightInk ? 255 : 0;
    for (int seen = 0, step = 0; step < 256; ++step) {
        const int v = lightInk ? 255 - step : step;
        seen += histogram[size_t(v)];
        if (10 * seen >= inkPixels) {
            ink = v;
            break;
        }
    }
    if (ink == ground)
        ink = lightInk ? 255 : 0;
    std::array<uchar, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] =
            uchar(std::clamp(int(std::lround(255.0 * (v - ink) / double(ground - ink))), 0, 255));
    for (int y = 0; y < height; ++y) {
        uchar *row = crop.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = table[row[x]];
    }

    Prepared prepared;
    prepared.origin = band.area.topLeft();
    prepared.scale = std::clamp(double(targetHeight) / std::max(1, band.glyphHeight), 1.0, 4.0);
    if (prepared.scale > 1.05) {
        crop =
            crop.scaled(int(std::lround(width * prepared.scale)), int(std::lround(height * prepared.scale)),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_Grayscale8);
    } else {
        prepared.scale = 1.0;
    }
    // The engine reads text that touches the picture's edge badly.
    prepared.margin = std::max(8, int(std::lround(0.5 * band.glyphHeight * prepared.scale)));
    prepared.image = QImage(crop.width() + 2 * prepared.margin, crop.height() + 2 * prepared.margin,
                            QImage::Format_Grayscale8);
    prepared.image.fill(255);
    for (int y = 0; y < crop.height(); ++y)
        std::memcpy(prepared.image.scanLine(y + prepared.margin) + prepared.margin, crop.constScanLine(y),
                    size_t(crop.width()));
    return prepared;
}

} // namespace TextBands
