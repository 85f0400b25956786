#include "platform/TextBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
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

// The ink of area, row by row: what differs from its row's ground.
std::vector<uchar> inkOf(const QImage &gray, const QRect &area)
{
    const int width = area.width();
    std::vector<uchar> ink(size_t(width) * size_t(area.height()), 0);
    for (int y = 0; y < area.height(); ++y) {
        const uchar *row = gray.constScanLine(area.top() + y) + area.left();
        const int ground = groundOf([row, width](auto count) {
            for (int x = 0; x < width; ++x)
                count(row[x]);
        });
        uchar *inkRow = ink.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            inkRow[x] = std::abs(int(row[x]) - ground) > inkContrast;
    }
    return ink;
}

// A rule is a line at most this many pixels wide.
constexpr int maximumRuleWidth = 3;

// Takes the rules out of ink (inkOf over area): ink in a line no wider than a rule that
// stands ruleLength rows tall in one column, counting the rows where it passes behind a
// region painted over (which cuts a menu's frame at its highlighted row). A wider edge (a
// shaded sidebar) stays ink.
void removeRules(std::vector<uchar> &ink, const QRect &area, const std::vector<QRect> &painted)
{
    const int width = area.width();
    const int height = area.height();
    // Where a rule may run: the ink of thin lines, and what lies behind a painted region.
    std::vector<uchar> line(ink.size(), 0);
    for (int y = 0; y < height; ++y) {
        const uchar *inkRow = ink.data() + size_t(y) * size_t(width);
        uchar *lineRow = line.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width;) {
            int end = x + 1;
            while (end < width && inkRow[end] == inkRow[x])
                ++end;
            if (inkRow[x] && end - x <= maximumRuleWidth)
                std::fill(lineRow + x, lineRow + end, uchar(1));
            x = end;
        }
    }
    for (const QRect &region : painted) {
        const QRect behind = region.translated(-area.topLeft()).intersected(QRect(0, 0, width, height));
        for (int y = behind.top(); y <= behind.bottom(); ++y)
            std::fill_n(line.data() + size_t(y) * size_t(width) + size_t(behind.left()), behind.width(),
                        uchar(1));
    }
    std::vector<int> runStart(size_t(width), -1);
    const auto endColumnRun = [&](int x, int y) {
        const int start = std::exchange(runStart[size_t(x)], -1);
        if (start >= 0 && y - start >= ruleLength) {
            for (int r = start; r < y; ++r)
                ink[size_t(r) * size_t(width) + size_t(x)] = 0;
        }
    };
    for (int y = 0; y < height; ++y) {
        const uchar *lineRow = line.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            if (!lineRow[x])
                endColumnRun(x, y);
            else if (runStart[size_t(x)] < 0)
                runStart[size_t(x)] = y;
        }
    }
    for (int x = 0; x < width; ++x)
        endColumnRun(x, height);
}

// Runs of rows of area of gray that hold ink, rules left out; painted: the regions of area
// painted over in gray.
std::vector<Run> inkRuns(const QImage &gray, const QRect &area, const std::vector<QRect> &painted)
{
    const int width = area.width();
    const int height = area.height();
    std::vector<uchar> ink = inkOf(gray, area);
    removeRules(ink, area, painted);

    std::vector<Run> runs;
    bool open = false;
    for (int y = 0; y < height; ++y) {
        const uchar *inkRow = ink.data() + size_t(y) * size_t(width);
        int left = width, right = -1;
        for (int x = 0; x < width; ++x) {
            if (inkRow[x]) {
                left = std::min(left, x);
                right = x;
            }
        }
        if (right < 0) {
            open = false;
            continue;
        }
        const Run run{area.top() + y, area.top() + y + 1, area.left() + left, area.left() + right + 1};
        if (!open)
            runs.push_back(run);
        else
            runs.back().absorb(run);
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

// A region of flat colour holds at least this many pixels of it, stands this tall and half
// again as wide as tall (a row, a button, a band), and its colour covers at least half of
// its box: glyphs drawn in one flat colour are narrower or sparser.
constexpr int minimumRegionHeight = 10;
constexpr int minimumRegionPixels = 160;
// A region within a region is read apart too, this many levels down.
constexpr int regionDepth = 3;

// The connected pieces of area of one common grey each, where colourOf[grey] numbers the
// greys that count (-1: not counted), each as its box and its pixel count.
struct Piece {
    QRect box;
    qint64 pixels = 0;
    // Whether the box has the proportions of a region: a row, a button, a band.
    bool isRegion() const
    {
        return box.height() >= minimumRegionHeight && 2 * box.width() >= 3 * box.height()
            && pixels >= minimumRegionPixels && 2 * pixels >= qint64(box.width()) * box.height();
    }
};
std::vector<Piece> piecesOf(const QImage &gray, const QRect &area, const std::array<int, 256> &colourOf)
{
    // Runs of one colour in each row, joined to the runs of that colour that touch them in
    // the row above.
    struct ColourRun {
        int y, left, right, colour; // right exclusive
    };
    std::vector<ColourRun> runs;
    std::vector<size_t> parent;
    const auto rootOf = [&parent](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    size_t previousRow = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *row = gray.constScanLine(y);
        const size_t thisRow = runs.size();
        size_t above = previousRow;
        for (int x = area.left(); x <= area.right();) {
            const int colour = colourOf[row[x]];
            int end = x + 1;
            while (end <= area.right() && colourOf[row[end]] == colour)
                ++end;
            if (colour >= 0) {
                const size_t run = runs.size();
                runs.push_back({y, x, end, colour});
                parent.push_back(run);
                // The row above's runs lie left to right: skip those that end before this one.
                while (above < thisRow && runs[above].right <= x)
                    ++above;
                for (size_t a = above; a < thisRow && runs[a].left < end; ++a) {
                    if (runs[a].colour == colour)
                        parent[rootOf(run)] = rootOf(a);
                }
            }
            x = end;
        }
        previousRow = thisRow;
    }

    std::vector<Piece> extents(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        Piece &extent = extents[rootOf(i)];
        extent.box |= QRect(runs[i].left, runs[i].y, runs[i].right - runs[i].left, 1);
        extent.pixels += runs[i].right - runs[i].left;
    }
    std::erase_if(extents, [](const Piece &piece) { return piece.pixels == 0; });
    return extents;
}

// The regions of area whose flat colour stands out from its ground as ink would, each as
// its box, none overlapping another: connected runs of pixels of one common grey.
std::vector<QRect> regionsOf(const QImage &gray, const QRect &area, int ground)
{
    std::array<int, 256> histogram{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *row = gray.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x)
            ++histogram[row[x]];
    }
    // A fill is drawn in one exact grey; a gradient, a blur or a photograph rarely keeps one
    // grey over so many connected pixels.
    std::array<int, 256> colourOf{};
    colourOf.fill(-1);
    int colours = 0;
    for (int v = 0; v < 256; ++v) {
        if (histogram[size_t(v)] >= minimumRegionPixels && std::abs(v - ground) > inkContrast)
            colourOf[size_t(v)] = colours++;
    }
    if (colours == 0)
        return {};

    std::vector<QRect> candidates;
    for (const Piece &piece : piecesOf(gray, area, colourOf)) {
        if (piece.isRegion())
            candidates.push_back(piece.box);
    }
    // The largest first; one that meets a larger one is left to the reading of that one.
    std::stable_sort(candidates.begin(), candidates.end(), [](const QRect &a, const QRect &b) {
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });
    std::vector<QRect> regions;
    for (const QRect &candidate : candidates) {
        if (std::none_of(regions.cbegin(), regions.cend(),
                         [&candidate](const QRect &r) { return r.intersects(candidate); }))
            regions.push_back(candidate);
    }
    return regions;
}

// The ground of area when its most common grey, ground, is not what the area's text lies
// on but islands on it: the buttons of a toolbar selected with a little of the window
// around them. Such a grey never touches the area's edge and lies in pieces shaped as
// regions; the grey around them is the ground, and they are read as regions of their own.
// Otherwise ground itself.
int groundAround(const QImage &gray, const QRect &area, int ground)
{
    if (area.width() < 3 || area.height() < 3)
        return ground;
    const auto onEdge = [&gray, &area, ground] {
        const uchar *top = gray.constScanLine(area.top()) + area.left();
        const uchar *bottom = gray.constScanLine(area.bottom()) + area.left();
        for (int x = 0; x < area.width(); ++x) {
            if (top[x] == ground || bottom[x] == ground)
                return true;
        }
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const uchar *row = gray.constScanLine(y);
            if (row[area.left()] == ground || row[area.right()] == ground)
                return true;
        }
        return false;
    };
    if (onEdge())
        return ground;
    std::array<int, 256> colourOf{};
    colourOf.fill(-1);
    colourOf[size_t(ground)] = 0;
    const std::vector<Piece> pieces = piecesOf(gray, area, colourOf);
    qint64 all = 0;
    qint64 inIslands = 0;
    std::vector<QRect> islands;
    for (const Piece &piece : pieces) {
        all += piece.pixels;
        if (piece.isRegion()) {
            inIslands += piece.pixels;
            islands.push_back(piece.box);
        }
    }
    // Scattered pixels of the grey (anti-aliasing, glyphs) may lie elsewhere.
    if (islands.empty() || 4 * inIslands < 3 * all)
        return ground;
    std::vector<uchar> inIsland(size_t(area.width()) * size_t(area.height()), 0);
    for (const QRect &island : islands) {
        const QRect box = island.translated(-area.topLeft());
        for (int y = box.top(); y <= box.bottom(); ++y)
            std::fill_n(inIsland.data() + size_t(y) * size_t(area.width()) + size_t(box.left()), box.width(),
                        uchar(1));
    }
    const int around = groundOf([&gray, &area, &inIsland](auto count) {
        for (int y = 0; y < area.height(); ++y) {
            const uchar *row = gray.constScanLine(area.top() + y) + area.left();
            const uchar *masked = inIsland.data() + size_t(y) * size_t(area.width());
            for (int x = 0; x < area.width(); ++x) {
                if (!masked[x])
                    count(row[x]);
            }
        }
    });
    // Islands as faint as the ink would be are no regions.
    return std::abs(around - ground) > inkContrast ? around : ground;
}

// Appends the bands of area of picture: those on its own ground, its regions painted over
// with that ground (and the pixel around each, its border or softened edge), then each
// region's, found the same way within it. Only the area is copied to be painted over, and
// each band keeps only its own pixels: a screen of many regions costs no more than one
// picture's worth of memory per level.
void findIn(const QImage &picture, const QRect &area, int depth, QList<Band> &bands)
{
    int ground = groundOf([&picture, &area](auto count) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const uchar *row = picture.constScanLine(y);
            for (int x = area.left(); x <= area.right(); ++x)
                count(row[x]);
        }
    });
    if (depth < regionDepth)
        ground = groundAround(picture, area, ground);
    const std::vector<QRect> regions =
        depth < regionDepth ? regionsOf(picture, area, ground) : std::vector<QRect>{};
    // The area as its bands are cut from: the picture itself, or a copy of the area alone
    // with the regions painted over; origin: where the area lies in it.
    QImage rest = picture;
    QRect inRest = area;
    std::vector<QRect> painted;
    if (!regions.empty()) {
        rest = picture.copy(area);
        inRest = rest.rect();
        for (const QRect &region : regions) {
            painted.push_back(region.adjusted(-1, -1, 1, 1).intersected(area).translated(-area.topLeft()));
            for (int y = painted.back().top(); y <= painted.back().bottom(); ++y)
                std::memset(rest.scanLine(y) + painted.back().left(), ground, size_t(painted.back().width()));
        }
    }
    const QPoint toPicture = area.topLeft() - inRest.topLeft();

    constexpr int room = 2;
    const std::vector<Run> runs = joined(inkRuns(rest, inRest, painted));
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run &run = runs[i];
        if (run.height() < minimumGlyphHeight)
            continue;
        // The room around a band stops halfway to its neighbours, and at the edge of its area.
        const int above = i > 0 ? (run.top - runs[i - 1].bottom) / 2 : room;
        const int below = i + 1 < runs.size() ? (runs[i + 1].top - run.bottom) / 2 : room;
        const int top = std::max(inRest.top(), run.top - std::min(room, above));
        const int bottom = std::min(inRest.bottom() + 1, run.bottom + std::min(room, below));
        const int left = std::max(inRest.left(), run.left - room);
        const int right = std::min(inRest.right() + 1, run.right + room);
        // The band's ground is that of its rows across the area, as its ink was told from
        // it: in the band alone, blurred or dense text may outnumber the ground.
        const int bandGround = groundOf([&rest, &inRest, top, bottom](auto count) {
            for (int y = top; y < bottom; ++y) {
                const uchar *row = rest.constScanLine(y);
                for (int x = inRest.left(); x <= inRest.right(); ++x)
                    count(row[x]);
            }
        });
        const QRect inBand(left, top, right - left, bottom - top);
        bands.append({inBand.translated(toPicture), run.height(), rest.copy(inBand), bandGround});
    }
    // A region's rounded or softened corners are no text of it.
    for (const QRect &region : regions)
        findIn(picture, region.adjusted(2, 2, -2, -2), depth + 1, bands);
}

} // namespace

QRectF Prepared::toPicture(const QRect &box) const
{
    return QRectF(origin.x() + (box.x() - margin) / scale, origin.y() + (box.y() - margin) / scale,
                  box.width() / scale, box.height() / scale);
}

QList<Band> find(const QImage &gray)
{
    QList<Band> bands;
    findIn(gray, gray.rect(), 0, bands);
    std::stable_sort(bands.begin(), bands.end(),
                     [](const Band &a, const Band &b) { return a.area.top() < b.area.top(); });
    return bands;
}

bool mostlyInk(const Band &band)
{
    const QImage &picture = band.picture;
    const int ground = band.ground >= 0 ? band.ground : groundOf([&picture](auto count) {
        for (int y = 0; y < picture.height(); ++y) {
            const uchar *row = picture.constScanLine(y);
            for (int x = 0; x < picture.width(); ++x)
                count(row[x]);
        }
    });
    qint64 ink = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *row = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            ink += std::abs(int(row[x]) - ground) > inkContrast;
    }
    return 2 * ink > qint64(picture.width()) * picture.height();
}

Prepared prepare(const Band &band, int targetHeight)
{
    QImage crop = band.picture.copy();
    const int width = crop.width();
    const int height = crop.height();
    const int ground = band.ground >= 0 ? band.ground : groundOf([&crop, width, height](auto count) {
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
