#include "platform/QuoteMarks.h"

#include "core/TextUnits.h"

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

// The symbols of a line in reading order, as the steps of mending look at them.
class Reading
{
public:
    explicit Reading(QList<Word> &words)
        : m_words(words)
    {
        for (qsizetype w = 0; w < words.size(); ++w) {
            for (qsizetype s = 0; s < words[w].size(); ++s)
                m_order.push_back({w, s});
        }
    }

    size_t size() const { return m_order.size(); }
    const Place &place(size_t k) const { return m_order[k]; }
    Symbol &at(size_t k) { return m_words[m_order[k].word][m_order[k].symbol]; }
    const Symbol &at(size_t k) const { return std::as_const(m_words)[m_order[k].word][m_order[k].symbol]; }
    // The character read at k when it is one; 0 for more, and beyond either end.
    char32_t charAt(size_t k) const { return k < m_order.size() ? firstOf(at(k).text) : char32_t(0); }
    bool besideChinese(size_t k) const
    {
        return (k > 0 && isChinese(charAt(k - 1))) || isChinese(charAt(k + 1));
    }
    // Where a mark stands among the symbols: before the first one that starts right of
    // its middle.
    size_t slotOf(const Mark &mark) const
    {
        for (size_t k = 0; k < m_order.size(); ++k) {
            if (at(k).box.left() >= mark.box.center().x())
                return k;
        }
        return m_order.size();
    }
    // The symbol at k is the last of its word and another word follows.
    bool endsWord(size_t k) const
    {
        return m_order[k].symbol + 1 == m_words[m_order[k].word].size() && k + 1 < m_order.size()
            && m_order[k + 1].word != m_order[k].word;
    }

private:
    QList<Word> &m_words;
    std::vector<Place> m_order;
};

int distance(const QRect &box, const QRect &mark)
{
    return std::max({0, box.left() - mark.right(), mark.left() - box.right()});
}

// The engine's boxes of single characters stray by up to half a line: a mark is matched
// to the nearest quote it read close by.
double nearTo(const QRect &line)
{
    return 0.6 * line.height();
}

// A piece of the same size close beside a single mark.
bool partnered(const Ink &ink, const QRect &line, const Mark &mark)
{
    const QRect &b = mark.box;
    return std::any_of(ink.components.cbegin(), ink.components.cend(), [&](const Component &o) {
        const int gap = std::max(o.box.left() - b.right(), b.left() - o.box.right()) - 1;
        return o.box != b && o.pixels >= 4 && gap >= 0 && gap <= 1.5 * b.width()
            && std::abs(o.box.top() - b.top()) <= 0.15 * line.height()
            && std::abs(o.box.height() - b.height()) <= 0.3 * b.height() && o.box.width() <= 1.5 * b.width();
    });
}

// A small piece low in the line under or beside the mark: the dot of a "?" whose hook
// stands apart.
bool dotted(const Ink &ink, const QRect &line, const Mark &mark)
{
    const QRect &b = mark.box;
    return std::any_of(ink.components.cbegin(), ink.components.cend(), [&](const Component &o) {
        return o.pixels >= 4 && o.box.top() > line.top() + 0.6 * line.height()
            && o.box.right() >= b.left() - b.width() && o.box.left() <= b.right() + b.width();
    });
}

// The engine read something that may be a quote mark: only then is the ink looked at, so
// a left-out mark is put back only beside marks it did read.
bool worthALook(const QList<Word> &words)
{
    return std::any_of(words.cbegin(), words.cend(), [](const Word &word) {
        return std::any_of(word.cbegin(), word.cend(), [](const Symbol &symbol) {
            const char32_t c = firstOf(symbol.text);
            return isQuote(c) || c == U'?' || c == U'*';
        });
    });
}

// The symbol, from `next` on, that the engine read for the mark: a quote read anywhere
// near, the nearest winning; a "?" or "*" only right over the mark, a "?" only without a
// dot under it, and a "*" only where the shape or the start of the line says it opens a
// quote.
std::optional<size_t> readFor(const Mark &mark, const Reading &reading, size_t next, const Ink &ink,
                              const QRect &line)
{
    const double near = nearTo(line);
    std::optional<size_t> match;
    int best = 0;
    const size_t slot = reading.slotOf(mark);
    for (size_t k = next; k < reading.size(); ++k) {
        const char32_t c = reading.charAt(k);
        const int d = distance(reading.at(k).box, mark.box);
        const bool beside = k + 1 == slot || k == slot;
        bool candidate = false;
        if (isQuote(c))
            candidate = d <= near || (beside && d <= 2.5 * near);
        else if (d == 0)
            candidate = (c == U'?' && !dotted(ink, line, mark))
                || (c == U'*' && (mark.facing != Facing::unknown || k == 0));
        if (candidate && (!match || d < best)) {
            match = k;
            best = d;
        }
    }
    return match;
}

// What the symbol read at k for the mark should be, by the mark's ink.
char32_t mendedQuote(const Mark &mark, const Reading &reading, size_t k, const Ink &ink, const QRect &line)
{
    const char32_t read = reading.charAt(k);
    // The engine's count stands where a second piece stands beside the mark (the two
    // strokes of a double mark that did not both pass for marks), and in Latin text,
    // whose marks it reads well.
    const bool doubleRead = read == 0x201C || read == 0x201D || read == U'"';
    const int count =
        mark.count == 1 && doubleRead && (!reading.besideChinese(k) || partnered(ink, line, mark))
        ? 2
        : mark.count;
    if (isCurly(read))
        return quoteFor(count, mark.facing == Facing::unknown ? facingOf(read) : mark.facing);
    if (reading.besideChinese(k))
        return quoteFor(count, mark.facing);
    if (read == U'?' || read == U'*')
        return quoteFor(mark.count, mark.facing);
    return read;
}

// A single mark inside a Latin word, read as "?" or leaning like a curled mark: an
// apostrophe. A "?" is never so small and high, and a straight "'" does not lean.
bool isApostrophe(const Mark &mark, const Reading &reading, size_t k)
{
    const char32_t read = reading.charAt(k);
    const bool inWord = k > 0 && isLetter(reading.charAt(k - 1)) && isLetter(reading.charAt(k + 1));
    return mark.count == 1 && inWord && !isCurly(read) && !reading.besideChinese(k)
        && (read == U'?' || (mark.facing == Facing::closing && mark.lean > 0.08));
}

// The same mark read once more right after the symbol at k ("””" for one ”), unless it
// lies as near the mark that follows.
bool readAgainAfter(const Mark &mark, const Mark *following, const Reading &reading, size_t k,
                    const QRect &line)
{
    const double near = nearTo(line);
    return k + 1 < reading.size() && isQuote(reading.charAt(k + 1))
        && distance(reading.at(k + 1).box, mark.box) <= near
        && (!following || distance(reading.at(k + 1).box, following->box) > near);
}

// The mark was read as another mark ("°", ","): it is left as it is.
bool readAsOtherMark(const Mark &mark, const Reading &reading)
{
    for (size_t k = 0; k < reading.size(); ++k) {
        const char32_t c = reading.charAt(k);
        if (distance(reading.at(k).box, mark.box) == 0 && c && !isQuote(c)
            && (u_ispunct(UChar32(c)) || QChar::isSymbol(c)))
            return true;
    }
    return false;
}

// Where a mark the engine left out would go: only beside Chinese, since Latin quotes the
// engine reads well, and only when its shape says which way it faces (a stroke of 忄 is as
// small and as high, but not shaped like a 6 or 9).
std::optional<size_t> placeLeftOut(const Mark &mark, const Reading &reading, const Ink &ink)
{
    if (mark.facing == Facing::unknown)
        return std::nullopt;
    bool inkBefore = false, inkAfter = false;
    for (const Component &c : ink.components) {
        if (c.box.right() < mark.box.left() && c.pixels >= 4)
            inkBefore = true;
        if (c.box.left() > mark.box.right() && c.pixels >= 4)
            inkAfter = true;
    }
    const size_t before = !inkBefore ? 0 : !inkAfter ? reading.size() : reading.slotOf(mark);
    if (!isChinese(reading.charAt(before)) && !(before > 0 && isChinese(reading.charAt(before - 1))))
        return std::nullopt;
    return before;
}

// What mending found to change, beyond the symbols it retyped in place.
struct Changes {
    struct Insertion {
        size_t before; // a reading index; the reading's size for the end of the line
        char32_t c;
    };
    std::vector<bool> dropped; // per reading index
    std::vector<Insertion> insertions;
    std::vector<qsizetype> joined; // words the next word belongs to
};

// The words rebuilt: marks read twice go, left-out marks join the word they lean on (an
// opening mark the word after it, a closing one the word before), and a word an
// apostrophe cut goes on in the next.
void rebuild(QList<Word> &words, const Reading &reading, Changes &changes)
{
    for (size_t k = reading.size(); k-- > 0;) {
        if (changes.dropped[k])
            words[reading.place(k).word].removeAt(reading.place(k).symbol);
    }
    // Places after the removals, counted again in reading order.
    std::vector<size_t> keptIndex(reading.size() + 1, 0);
    std::vector<Place> kept;
    for (size_t k = 0, shift = 0; k < reading.size(); ++k) {
        if (k > 0 && reading.place(k).word != reading.place(k - 1).word)
            shift = 0;
        keptIndex[k] = kept.size();
        if (changes.dropped[k]) {
            ++shift;
            continue;
        }
        kept.push_back({reading.place(k).word, reading.place(k).symbol - qsizetype(shift)});
    }
    keptIndex[reading.size()] = kept.size();
    std::stable_sort(
        changes.insertions.begin(), changes.insertions.end(),
        [](const Changes::Insertion &a, const Changes::Insertion &b) { return a.before > b.before; });
    for (const Changes::Insertion &insertion : changes.insertions) {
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
    for (auto w = changes.joined.crbegin(); w != changes.joined.crend(); ++w) {
        words[*w] += words[*w + 1];
        words[*w + 1].clear();
    }
}

} // namespace

QString textOf(const Word &word)
{
    QString text;
    for (const Symbol &symbol : word)
        text += symbol.text;
    return text;
}

bool mend(const QImage &image, const QRect &line, QList<Word> &words)
{
    if (line.height() < 4 || words.isEmpty() || !worthALook(words))
        return false;
    // A mark the engine left out may lie beyond the ends of the line it found.
    const int side = line.height() / 2;
    const Ink ink = inkOf(image, line.adjusted(-side, 0, side, 0));
    if (ink.components.empty())
        return false;
    const std::vector<Mark> marks = marksOf(image, ink, line);
    if (marks.empty())
        return false;

    Reading reading(words);
    bool changed = false;
    Changes changes;
    changes.dropped.assign(reading.size(), false);
    std::vector<const Mark *> readMarks;
    std::vector<std::pair<const Mark *, size_t>> leftOut;
    size_t next = 0; // symbols before this one are behind the marks already matched, in reading order
    for (size_t m = 0; m < marks.size(); ++m) {
        const Mark &mark = marks[m];
        if (const std::optional<size_t> read = readFor(mark, reading, next, ink, line)) {
            const size_t k = *read;
            readMarks.push_back(&mark);
            next = k + 1;
            char32_t mended = mendedQuote(mark, reading, k, ink, line);
            if (isApostrophe(mark, reading, k)) {
                mended = 0x2019;
                // The engine ends a word at the "?" it read ("It? s"); the word goes on.
                if (reading.endsWord(k))
                    changes.joined.push_back(reading.place(k).word);
            }
            if (mended != reading.charAt(k)) {
                reading.at(k).text = textFor(mended);
                changed = true;
            }
            if (readAgainAfter(mark, m + 1 < marks.size() ? &marks[m + 1] : nullptr, reading, k, line)) {
                changes.dropped[k + 1] = true;
                next = k + 2;
                changed = true;
            }
            continue;
        }
        if (readAsOtherMark(mark, reading))
            continue;
        if (const std::optional<size_t> before = placeLeftOut(mark, reading, ink))
            leftOut.push_back({&mark, *before});
    }
    // A left-out mark is put back only when it looks like the marks the engine did read in
    // this line.
    for (const auto &[mark, before] : leftOut) {
        if (std::any_of(readMarks.cbegin(), readMarks.cend(),
                        [&](const Mark *r) { return alike(*mark, *r, line.height()); })) {
            changes.insertions.push_back({before, quoteFor(mark->count, mark->facing)});
            changed = true;
        }
    }
    if (!changed)
        return false;
    rebuild(words, reading, changes);
    return true;
}

} // namespace QuoteMarks
