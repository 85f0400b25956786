#include "platform/QuoteMarks.h"

#include "core/TextUnits.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace QuoteMarks {

namespace {

using TextUnits::isChinese;

// Pixels darker than this are ink: the engine's image is black on white.
constexpr uchar inkLevel = 128;
constexpr uchar faintInk = 200;

struct Component {
    QRect box;
    int pixels = 0;
    // Where the weight of the ink lies, from 0 (top row) to 1 (bottom row).
    double weightY = 0.5;
    // How far the top of the ink stands right of its foot, in heights: a curled mark
    // leans, a straight one ("'") stands upright.
    double lean = 0;
};

// The pieces of ink (eight-connected) of an area of the image.
struct Ink {
    QRect area;
    std::vector<int> labels; // per pixel of the area; -1 where there is no ink
    std::vector<Component> components;

    int label(int x, int y) const { return labels[size_t((y - area.y()) * area.width() + (x - area.x()))]; }
};

Ink inkOf(const QImage &image, const QRect &area)
{
    Ink ink;
    ink.area = area.intersected(image.rect());
    const int width = ink.area.width();
    const int height = ink.area.height();
    ink.labels.assign(size_t(std::max(0, width * height)), -1);
    const auto dark = [&](int x, int y) {
        return image.constScanLine(ink.area.y() + y)[ink.area.x() + x] < inkLevel;
    };
    std::vector<int> stack;
    for (int y0 = 0; y0 < height; ++y0) {
        for (int x0 = 0; x0 < width; ++x0) {
            if (ink.labels[size_t(y0 * width + x0)] >= 0 || !dark(x0, y0))
                continue;
            const int id = int(ink.components.size());
            int left = x0, right = x0, top = y0, bottom = y0, pixels = 0;
            stack.assign(1, y0 * width + x0);
            ink.labels[size_t(y0 * width + x0)] = id;
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int px = p % width, py = p / width;
                ++pixels;
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        const int q = ny * width + nx;
                        if (ink.labels[size_t(q)] >= 0 || !dark(nx, ny))
                            continue;
                        ink.labels[size_t(q)] = id;
                        stack.push_back(q);
                    }
                }
            }
            Component c;
            c.box = QRect(QPoint(ink.area.x() + left, ink.area.y() + top),
                          QPoint(ink.area.x() + right, ink.area.y() + bottom));
            c.pixels = pixels;
            ink.components.push_back(c);
        }
    }
    return ink;
}

// Where the weight of a piece of ink lies, grey levels counted, and how it leans.
void weigh(const QImage &image, const Ink &ink, int id, Component &c)
{
    const double h = c.box.height();
    double weight = 0, weightedY = 0, topX = 0, topN = 0, footX = 0, footN = 0;
    for (int y = c.box.top(); y <= c.box.bottom(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = c.box.left(); x <= c.box.right(); ++x) {
            if (ink.label(x, y) != id)
                continue;
            const double w = 255 - row[x];
            weight += w;
            weightedY += w * (y - c.box.top() + 0.5);
            if (y - c.box.top() < h / 3) {
                topX += x;
                ++topN;
            } else if (c.box.bottom() - y < h / 3) {
                footX += x;
                ++footN;
            }
        }
    }
    if (weight > 0)
        c.weightY = weightedY / weight / h;
    if (topN > 0 && footN > 0)
        c.lean = (topX / topN - footX / footN) / h;
}

enum class Facing { unknown, opening, closing };

// A quote mark in the ink: one piece, or two side by side.
struct Mark {
    QRect box;
    int count = 1;
    Facing facing = Facing::unknown;
    double lean = 0;
    QRect piece; // the box of its first piece of ink
};

// Quote marks of one font and size are alike: a piece of a Han character that happens
// to stand apart is rarely shaped and placed just like them.
bool alike(const Mark &a, const Mark &b, double lineHeight)
{
    const QRect &p = a.piece;
    const QRect &q = b.piece;
    return std::abs(p.height() - q.height()) <= 0.25 * std::max(p.height(), q.height())
        && std::abs(p.width() - q.width()) <= 0.5 * std::max(p.width(), q.width())
        && std::abs(p.top() - q.top()) <= 0.1 * lineHeight;
}

// A piece of ink is a mark when it is small, stands high in the line, is taller than
// wide (which a degree sign or an asterisk is not) and has little other ink above or
// below it: the dot of an "i" has its stem, the dots of 单 the rest of the character. Two such
// pieces side by side are one double mark; one of them may touch a neighbour's faint edge.
std::vector<Mark> marksOf(const QImage &image, const Ink &ink, const QRect &line)
{
    const double h = line.height();
    struct Candidate {
        Component piece;
        bool alone;
    };
    std::vector<Candidate> candidates;
    for (size_t id = 0; id < ink.components.size(); ++id) {
        const Component &c = ink.components[id];
        const QRect &b = c.box;
        if (c.pixels < 4 || b.height() < 0.12 * h || b.height() > 0.45 * h || b.width() > 0.35 * h
            || 5 * b.height() < 6 * b.width())
            continue;
        if (b.top() > line.top() + 0.25 * h || b.bottom() > line.top() + 0.55 * h)
            continue;
        // A mark may tuck in over the end of a neighbour's stroke (the bar of a "t", the
        // hook of 号), but most of its columns are clear above and below; faint ink counts,
        // since a thin stroke broken at the ink level leaves pieces that would pass for marks.
        int covered = 0;
        bool touching = false;
        // The mark's own anti-aliased rim reaches a few rows beyond its ink.
        const int rim = 1 + int(h / 10);
        for (int x = b.left(); x <= b.right(); ++x) {
            bool inkAboveOrBelow = false;
            for (int y = ink.area.top(); y <= ink.area.bottom(); ++y) {
                const int other = ink.label(x, y);
                const bool beside = y >= b.top() - rim && y <= b.bottom() + rim;
                if (beside && other >= 0 && other != int(id))
                    touching = true;
                if (!beside && image.constScanLine(y)[x] < faintInk)
                    inkAboveOrBelow = true;
            }
            covered += inkAboveOrBelow ? 1 : 0;
        }
        // A piece with another centred under it is the hook of a "？" over its dot, or the
        // dot of an "i" over its stem.
        const bool footed =
            std::any_of(ink.components.cbegin(), ink.components.cend(), [&b](const Component &o) {
                return o.pixels >= 4 && o.box.top() > b.bottom() && o.box.center().x() >= b.left()
                    && o.box.center().x() <= b.right();
            });
        const bool alone = !touching && !footed && 2 * covered < b.width();
        Component piece = c;
        weigh(image, ink, int(id), piece);
        candidates.push_back({piece, alone});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.piece.box.left() < b.piece.box.left(); });

    // The weight of a mark's ink decides which way it faces; too near the middle, nothing.
    const auto facing = [](double weightY) {
        if (weightY < 0.47)
            return Facing::closing;
        if (weightY > 0.53)
            return Facing::opening;
        return Facing::unknown;
    };
    std::vector<Mark> marks;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Component &a = candidates[i].piece;
        if (i + 1 < candidates.size() && (candidates[i].alone || candidates[i + 1].alone)) {
            const Component &b = candidates[i + 1].piece;
            const int gap = b.box.left() - a.box.right() - 1;
            const int tallest = std::max(a.box.height(), b.box.height());
            if (gap <= 1.5 * std::max(a.box.width(), b.box.width())
                && std::abs(a.box.height() - b.box.height()) <= 0.3 * tallest
                && std::abs(a.box.top() - b.box.top()) <= 0.15 * h) {
                marks.push_back(
                    {a.box | b.box, 2, facing((a.weightY + b.weightY) / 2), (a.lean + b.lean) / 2, a.box});
                ++i;
                continue;
            }
        }
        if (candidates[i].alone)
            marks.push_back({a.box, 1, facing(a.weightY), a.lean, a.box});
    }
    return marks;
}

char32_t firstOf(const QString &text)
{
    const QList<uint> cps = text.toUcs4();
    return cps.size() == 1 ? char32_t(cps.first()) : 0;
}

bool isQuote(char32_t c)
{
    switch (c) {
    case U'\'':
    case U'"':
    case U'`':
    case 0x00B4:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x201A:
    case 0x201E:
    case 0x2032:
    case 0x2033:
        return true;
    default:
        return false;
    }
}

bool isCurly(char32_t c)
{
    return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D;
}

bool isLetter(char32_t c)
{
    return c && u_isalpha(UChar32(c)) && !TextUnits::isIdeograph(c);
}

char32_t quoteFor(int count, Facing facing)
{
    switch (facing) {
    case Facing::opening:
        return count == 2 ? 0x201C : 0x2018;
    case Facing::closing:
        return count == 2 ? 0x201D : 0x2019;
    case Facing::unknown:
        break;
    }
    return count == 2 ? U'"' : U'\'';
}

Facing facingOf(char32_t curly)
{
    return curly == 0x2018 || curly == 0x201C ? Facing::opening : Facing::closing;
}

QString textFor(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// A symbol's place in the line: its word and its place in the word.
struct Place {
    qsizetype word = 0;
    qsizetype symbol = 0;
};

} // namespace

Word symbolsOf(const tesseract::LTRResultIterator &word)
{
    Word symbols;
    tesseract::LTRResultIterator it(word);
    do {
        std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_SYMBOL));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !it.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
            continue;
        symbols.append(
            {QString::fromUtf8(text.get()), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
    } while (!it.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL)
             && it.Next(tesseract::RIL_SYMBOL));
    return symbols;
}

QString textOf(const Word &word)
{
    QString text;
    for (const Symbol &symbol : word)
        text += symbol.text;
    return text;
}

bool mend(const QImage &image, const QRect &line, QList<Word> &words)
{
    if (line.height() < 4 || words.isEmpty())
        return false;
    // The ink is looked at only in a line where the engine read something that may be a
    // quote mark: a left-out mark is put back only beside marks it did read.
    const bool worthALook = std::any_of(words.cbegin(), words.cend(), [](const Word &word) {
        return std::any_of(word.cbegin(), word.cend(), [](const Symbol &symbol) {
            const char32_t c = firstOf(symbol.text);
            return isQuote(c) || c == U'?' || c == U'*';
        });
    });
    if (!worthALook)
        return false;
    // A mark the engine left out may lie beyond the ends of the line it found.
    const int side = line.height() / 2;
    const Ink ink = inkOf(image, line.adjusted(-side, 0, side, 0));
    if (ink.components.empty())
        return false;
    const std::vector<Mark> marks = marksOf(image, ink, line);
    if (marks.empty())
        return false;

    std::vector<Place> order;
    for (qsizetype w = 0; w < words.size(); ++w) {
        for (qsizetype s = 0; s < words[w].size(); ++s)
            order.push_back({w, s});
    }
    const auto at = [&words](const Place &p) -> Symbol & { return words[p.word][p.symbol]; };
    const auto charAt = [&](size_t k) { return k < order.size() ? firstOf(at(order[k]).text) : char32_t(0); };
    const auto besideChinese = [&](size_t k) {
        return (k > 0 && isChinese(charAt(k - 1))) || isChinese(charAt(k + 1));
    };

    // The engine's boxes of single characters stray by up to half a line: a mark is
    // matched to the nearest quote it read close by, in reading order.
    const double near = 0.6 * line.height();
    const auto distance = [](const QRect &box, const QRect &mark) {
        return std::max({0, box.left() - mark.right(), mark.left() - box.right()});
    };
    // A piece of the same size close beside a single mark.
    const auto partnered = [&](const Mark &mark) {
        const QRect &b = mark.box;
        return std::any_of(ink.components.cbegin(), ink.components.cend(), [&](const Component &o) {
            const int gap = std::max(o.box.left() - b.right(), b.left() - o.box.right()) - 1;
            return o.box != b && o.pixels >= 4 && gap >= 0 && gap <= 1.5 * b.width()
                && std::abs(o.box.top() - b.top()) <= 0.15 * line.height()
                && std::abs(o.box.height() - b.height()) <= 0.3 * b.height()
                && o.box.width() <= 1.5 * b.width();
        });
    };
    // A small piece low in the line under or beside the mark: the dot of a "?" whose hook
    // stands apart.
    const auto dotted = [&](const Mark &mark) {
        const QRect &b = mark.box;
        return std::any_of(ink.components.cbegin(), ink.components.cend(), [&](const Component &o) {
            return o.pixels >= 4 && o.box.top() > line.top() + 0.6 * line.height()
                && o.box.right() >= b.left() - b.width() && o.box.left() <= b.right() + b.width();
        });
    };
    // Where a mark stands among the symbols: before the first one that starts right of
    // its middle.
    const auto slotOf = [&](const Mark &mark) {
        for (size_t k = 0; k < order.size(); ++k) {
            if (at(order[k]).box.left() >= mark.box.center().x())
                return k;
        }
        return order.size();
    };
    bool changed = false;
    std::vector<bool> dropped(order.size(), false);
    struct Insertion {
        size_t before; // index into order; order.size() for the end of the line
        char32_t c;
    };
    std::vector<Insertion> insertions;
    std::vector<const Mark *> readMarks;
    std::vector<qsizetype> joined; // words the next word belongs to
    std::vector<std::pair<const Mark *, size_t>> left;
    size_t next = 0; // symbols before this one are behind the marks already matched
    for (const Mark &mark : marks) {
        // A quote read anywhere near; a "?" or "*" only right over the mark, a "?" only
        // without a dot under it, and a "*" only where the shape or the start of the line
        // says it opens a quote.
        std::optional<size_t> match;
        int best = 0;
        const size_t slot = slotOf(mark);
        for (size_t k = next; k < order.size(); ++k) {
            const char32_t c = charAt(k);
            const int d = distance(at(order[k]).box, mark.box);
            const bool beside = k + 1 == slot || k == slot;
            bool candidate = false;
            if (isQuote(c))
                candidate = d <= near || (beside && d <= 2.5 * near);
            else if (d == 0)
                candidate =
                    (c == U'?' && !dotted(mark)) || (c == U'*' && (mark.facing != Facing::unknown || k == 0));
            if (candidate && (!match || d < best)) {
                match = k;
                best = d;
            }
        }
        if (match) {
            const size_t k = *match;
            readMarks.push_back(&mark);
            next = k + 1;
            const char32_t read = charAt(k);
            const bool inWord = k > 0 && isLetter(charAt(k - 1)) && isLetter(charAt(k + 1));
            char32_t mended = read;
            // The engine's count stands where a second piece stands beside the mark (the
            // two strokes of a double mark that did not both pass for marks), and in Latin
            // text, whose marks it reads well.
            const bool doubleRead = read == 0x201C || read == 0x201D || read == U'"';
            const int count =
                mark.count == 1 && doubleRead && (!besideChinese(k) || partnered(mark)) ? 2 : mark.count;
            if (isCurly(read)) {
                mended = quoteFor(count, mark.facing == Facing::unknown ? facingOf(read) : mark.facing);
            } else if (besideChinese(k)) {
                mended = quoteFor(count, mark.facing);
            } else if (mark.count == 1 && inWord
                       && (read == U'?' || (mark.facing == Facing::closing && mark.lean > 0.08))) {
                // An apostrophe: a "?" is never so small and high, and a straight "'" does not lean.
                // The engine ends a word at the "?" it read ("It? s"); the word goes on.
                mended = 0x2019;
                if (order[k].symbol + 1 == words[order[k].word].size() && order[k + 1].word != order[k].word)
                    joined.push_back(order[k].word);
            } else if (read == U'?' || read == U'*') {
                mended = quoteFor(mark.count, mark.facing);
            }
            if (mended != read) {
                at(order[k]).text = textFor(mended);
                changed = true;
            }
            // The same mark read once more right after ("””" for one ”) goes.
            if (k + 1 < order.size() && isQuote(charAt(k + 1))
                && distance(at(order[k + 1]).box, mark.box) <= near
                && (&mark == &marks.back() || distance(at(order[k + 1]).box, (&mark + 1)->box) > near)) {
                dropped[k + 1] = true;
                next = k + 2;
                changed = true;
            }
            continue;
        }
        // Read as another mark ("°", ","): left as it is.
        bool explained = false;
        for (size_t k = 0; k < order.size(); ++k) {
            const char32_t c = charAt(k);
            if (distance(at(order[k]).box, mark.box) == 0 && c && !isQuote(c)
                && (u_ispunct(UChar32(c)) || QChar::isSymbol(c)))
                explained = true;
        }
        if (explained)
            continue;
        // A mark the engine left out: a candidate beside Chinese when its shape says which
        // way it faces (a stroke of 忄 is as small and as high, but not shaped like a 6 or 9).
        bool inkBefore = false, inkAfter = false;
        for (const Component &c : ink.components) {
            if (c.box.right() < mark.box.left() && c.pixels >= 4)
                inkBefore = true;
            if (c.box.left() > mark.box.right() && c.pixels >= 4)
                inkAfter = true;
        }
        const Facing facing = mark.facing;
        if (facing == Facing::unknown)
            continue;
        const size_t before = !inkBefore ? 0 : !inkAfter ? order.size() : slotOf(mark);
        // Latin quotes the engine reads well; it drops them beside Han characters.
        if (!isChinese(charAt(before)) && !(before > 0 && isChinese(charAt(before - 1))))
            continue;
        left.push_back({&mark, before});
    }
    // A left-out mark is put back only when it looks like the marks the engine did read
    // in this line.
    for (const auto &[mark, before] : left) {
        if (std::any_of(readMarks.cbegin(), readMarks.cend(),
                        [&](const Mark *r) { return alike(*mark, *r, line.height()); })) {
            insertions.push_back({before, quoteFor(mark->count, mark->facing)});
            changed = true;
        }
    }
    if (!changed)
        return false;

    // Rebuild the words: marks read twice go, left-out marks join the word they lean on
    // (an opening mark the word after it, a closing one the word before).
    for (size_t k = order.size(); k-- > 0;) {
        if (dropped[k])
            words[order[k].word].removeAt(order[k].symbol);
    }
    // Places after the removals, counted again in reading order.
    std::vector<size_t> keptIndex(order.size() + 1, 0);
    std::vector<Place> kept;
    for (size_t k = 0, shift = 0; k < order.size(); ++k) {
        if (k > 0 && order[k].word != order[k - 1].word)
            shift = 0;
        keptIndex[k] = kept.size();
        if (dropped[k]) {
            ++shift;
            continue;
        }
        kept.push_back({order[k].word, order[k].symbol - qsizetype(shift)});
    }
    keptIndex[order.size()] = kept.size();
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const Insertion &a, const Insertion &b) { return a.before > b.before; });
    for (const Insertion &insertion : insertions) {
        const size_t k = keptIndex[insertion.before];
        const Symbol symbol{textFor(insertion.c), QRect()};
        const bool opening = insertion.c == 0x2018 || insertion.c == 0x201C;
        if (k >= kept.size()) {
            words.last().append(symbol);
        } else if (kept[k].symbol == 0 && !opening && k > 0) {
            words[kept[k - 1].word].append(symbol);
        } else {
            words[kept[k].word].insert(kept[k].symbol, symbol);
        }
    }
    for (auto w = joined.crbegin(); w != joined.crend(); ++w) {
        words[*w] += words[*w + 1];
        words[*w + 1].clear();
    }
    return true;
}

QString mendedReading(tesseract::TessBaseAPI &api, const QImage &image)
{
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return {};
    bool changed = false;
    QStringList texts;
    do {
        if (it->Empty(tesseract::RIL_TEXTLINE))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
            continue;
        QList<Word> words;
        do {
            words.append(symbolsOf(*it));
        } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD)
                 && it->Next(tesseract::RIL_WORD));
        changed = mend(image, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), words) || changed;
        for (const Word &word : std::as_const(words))
            texts.append(textOf(word));
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return changed ? texts.join(u' ').simplified() : QString();
}

} // namespace QuoteMarks
