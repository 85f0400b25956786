#include "core/DirectionAndTerms.h"

#include "core/TextUnits.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace DirectionAndTerms {

namespace {

const QString kEnglish = u"en"_s;
const QString kSimplifiedChinese = u"zh-Hans"_s;
const QString kPlaceholderEnd = u"⟫"_s;

// Anything of the placeholder's form, whoever wrote it.
const QRegularExpression &placeholderPattern()
{
    static const QRegularExpression pattern(QRegularExpression::escape(protectedTermPlaceholderPrefix)
                                            + u"[0-9]+"_s + QRegularExpression::escape(kPlaceholderEnd));
    return pattern;
}

// The terms as one automaton (Aho-Corasick) over UTF-16 code units: fed a text one unit at
// a time, its node spells the longest end of the text that begins some term.
class TermAutomaton
{
public:
    static constexpr qint32 noTerm = std::numeric_limits<qint32>::max();

    explicit TermAutomaton(const QStringList &terms)
    {
        m_nodes.append(Node{});
        for (qsizetype i = 0; i < terms.size(); ++i) {
            const QString &term = terms.at(i);
            if (term.isEmpty())
                continue;
            qint32 node = 0;
            for (const QChar c : term)
                node = childOrNew(node, c.unicode());
            // A repeated term finds nothing its first copy has not claimed: only the first counts.
            if (m_nodes[node].term == noTerm)
                m_nodes[node].term = qint32(i);
        }
        linkFailures();
    }

    qint32 step(qint32 node, char16_t c) const
    {
        for (;;) {
            const auto found = m_edges.constFind(edge(node, c));
            if (found != m_edges.constEnd())
                return *found;
            if (node == 0)
                return 0;
            node = m_nodes[node].failure;
        }
    }

    qint32 depth(qint32 node) const { return m_nodes[node].depth; }
    // The first listed of the terms that end the node's text (noTerm: none).
    qint32 firstEnding(qint32 node) const { return m_nodes[node].firstEnding; }

private:
    struct Node {
        qint32 failure = 0;
        qint32 depth = 0;
        qint32 term = noTerm; // the term spelt by exactly this node
        qint32 firstEnding = noTerm;
    };

    static quint64 edge(qint32 node, char16_t c) { return (quint64(quint32(node)) << 16) | c; }

    qint32 childOrNew(qint32 node, char16_t c)
    {
        const auto found = m_edges.constFind(edge(node, c));
        if (found != m_edges.constEnd())
            return *found;
        const auto child = qint32(m_nodes.size());
        m_nodes.append(Node{0, m_nodes[node].depth + 1});
        m_edges.insert(edge(node, c), child);
        m_children[node].append({c, child});
        return child;
    }

    void linkFailures()
    {
        // Breadth first, so every node's failure lies nearer the root and is linked already.
        QList<qint32> queue;
        for (const auto &[c, child] : m_children.value(0)) {
            m_nodes[child].firstEnding = m_nodes[child].term;
            queue.append(child);
        }
        for (qsizetype next = 0; next < queue.size(); ++next) {
            const qint32 node = queue.at(next);
            for (const auto &[c, child] : m_children.value(node)) {
                // The longest proper suffix of the child's text that some term starts with.
                const qint32 failure = step(m_nodes[node].failure, c);
                m_nodes[child].failure = failure;
                m_nodes[child].firstEnding = std::min(m_nodes[child].term, m_nodes[failure].firstEnding);
                queue.append(child);
            }
        }
    }

    QList<Node> m_nodes;
    QHash<quint64, qint32> m_edges;
    QHash<qint32, QList<std::pair<char16_t, qint32>>> m_children;
};

// A stretch of the text that is not searched again: the occurrence of a term, or text
// that only looks like a placeholder (no term).
struct Claim {
    qsizetype end = 0;
    qsizetype term = -1;
};
using Claims = std::map<qsizetype, Claim>; // by start; claims never overlap

// For each place in the text, the first listed term whose occurrence ends with the code unit
// there and lies wholly inside the open stretch around it; minima over spans of places find
// a stretch's first listed term, and its occurrences, in logarithmic time.
class TermEnds
{
public:
    explicit TermEnds(const std::vector<qint32> &firstEnding)
    {
        while (m_width < qsizetype(firstEnding.size()))
            m_width *= 2;
        m_tree.assign(std::size_t(2 * m_width), TermAutomaton::noTerm);
        std::copy(firstEnding.begin(), firstEnding.end(), m_tree.begin() + m_width);
        for (qsizetype i = m_width - 1; i > 0; --i)
            m_tree[std::size_t(i)] = std::min(m_tree[std::size_t(2 * i)], m_tree[std::size_t(2 * i + 1)]);
    }

    void set(qsizetype at, qint32 term)
    {
        std::size_t i = std::size_t(at + m_width);
        m_tree[i] = term;
        for (i /= 2; i > 0; i /= 2) {
            const qint32 least = std::min(m_tree[2 * i], m_tree[2 * i + 1]);
            if (m_tree[i] == least)
                break;
            m_tree[i] = least;
        }
    }

    // The first listed term over the places [from, to).
    qint32 first(qsizetype from, qsizetype to) const
    {
        qint32 least = TermAutomaton::noTerm;
        for (auto l = std::size_t(from + m_width), r = std::size_t(to + m_width); l < r; l /= 2, r /= 2) {
            if (l & 1)
                least = std::min(least, m_tree[l++]);
            if (r & 1)
                least = std::min(least, m_tree[--r]);
        }
        return least;
    }

    // The leftmost place of [from, to) holding `term` or one listed before it; -1 for none.
    qsizetype leftmost(qsizetype from, qsizetype to, qint32 term) const
    {
        return from < to ? leftmostIn(1, 0, m_width, from, to, term) : -1;
    }

private:
    qsizetype leftmostIn(std::size_t node, qsizetype lo, qsizetype hi, qsizetype from, qsizetype to,
                         qint32 term) const
    {
        if (hi <= from || to <= lo || m_tree[node] > term)
            return -1;
        if (hi - lo == 1)
            return lo;
        const qsizetype mid = (lo + hi) / 2;
        const qsizetype left = leftmostIn(2 * node, lo, mid, from, to, term);
        return left >= 0 ? left : leftmostIn(2 * node + 1, mid, hi, from, to, term);
    }

    qsizetype m_width = 1;
    std::vector<qint32> m_tree;
};

// Claims the terms' occurrences in what the look-alikes in `claims` leave open. The list's
// order decides: each term takes, left to right, every occurrence that no earlier claim
// overlaps. Open stretches share no occurrence, so each is settled on its own: the first
// listed term that occurs in it claims there, and the stretches left beside its occurrences
// go on with the terms after it. The work grows with the text and its claims, not with the
// number of terms that end at one place (nested terms such as "a", "aa", "aaa").
void claimTerms(const QString &text, const QStringList &terms, Claims &claims)
{
    const TermAutomaton automaton(terms);
    const qsizetype size = text.size();
    // The node's depth after each code unit, read from the text's start.
    std::vector<qint32> depths(std::size_t(size), 0);
    std::vector<qint32> firstEnding(std::size_t(size), TermAutomaton::noTerm);
    bool anyTerm = false;
    qint32 node = 0;
    for (qsizetype i = 0; i < size; ++i) {
        node = automaton.step(node, text[i].unicode());
        depths[std::size_t(i)] = automaton.depth(node);
        firstEnding[std::size_t(i)] = automaton.firstEnding(node);
        anyTerm = anyTerm || firstEnding[std::size_t(i)] != TermAutomaton::noTerm;
    }
    if (!anyTerm)
        return;
    TermEnds ends(firstEnding);

    auto close = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            ends.set(i, TermAutomaton::noTerm);
    };
    // A stretch that now starts at `from`: the occurrences that reached back past it are
    // dropped by reading its start again, as far as the automaton's node reaches back.
    auto open = [&](qsizetype from, qsizetype to) {
        qint32 at = 0;
        for (qsizetype i = from; i < to; ++i) {
            at = automaton.step(at, text[i].unicode());
            if (depths[std::size_t(i)] <= i + 1 - from)
                break;
            ends.set(i, automaton.firstEnding(at));
        }
    };

    std::vector<std::pair<qsizetype, qsizetype>> stretches;
    qsizetype from = 0;
    for (const auto &[start, lookalike] : claims) {
        close(start, lookalike.end);
        stretches.emplace_back(from, start);
        from = lookalike.end;
    }
    stretches.emplace_back(from, size);
    for (const auto &[start, end] : stretches) {
        if (start > 0)
            open(start, end);
    }

    while (!stretches.empty()) {
        const auto [start, end] = stretches.back();
        stretches.pop_back();
        if (start >= end)
            continue;
        const qint32 term = ends.first(start, end);
        if (term == TermAutomaton::noTerm)
            continue;
        const qsizetype length = terms.at(term).size();
        qsizetype left = start;
        for (qsizetype last = ends.leftmost(left + length - 1, end, term); last >= 0;
             last = ends.leftmost(left + length - 1, end, term)) {
            const qsizetype claimEnd = last + 1;
            const qsizetype claimStart = claimEnd - length;
            claims.emplace(claimStart, Claim{claimEnd, term});
            close(claimStart, claimEnd);
            if (left > start)
                open(left, claimStart);
            stretches.emplace_back(left, claimStart);
            left = claimEnd;
        }
        if (left > start)
            open(left, end);
        stretches.emplace_back(left, end);
    }
}

} // namespace

QString protectedTermPlaceholder(qsizetype index)
{
    return protectedTermPlaceholderPrefix + QString::number(index) + kPlaceholderEnd;
}

TranslationDirectionMode resolvedDirection(TranslationDirectionMode mode, const QString &text)
{
    if (mode != TranslationDirectionMode::auto_)
        return mode;
    return TextUnits::containsIdeograph(text) ? TranslationDirectionMode::chineseToEnglish
                                              : TranslationDirectionMode::englishToChinese;
}

std::pair<QString, QString> languagePair(const QString &text, TranslationDirectionMode direction)
{
    if (resolvedDirection(direction, text) == TranslationDirectionMode::chineseToEnglish)
        return {kSimplifiedChinese, kEnglish};
    return {kEnglish, kSimplifiedChinese};
}

QStringList protectedTerms(const QString &raw)
{
    // Every line break Unicode knows ends a term, whatever system the text came from.
    static const QRegularExpression lineBreak(u"[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"_s);
    QList<std::pair<qsizetype, QString>> measured;
    for (const QString &piece : raw.split(lineBreak)) {
        const QString term = piece.trimmed();
        if (!term.isEmpty())
            measured.append({TextUnits::graphemeCount(term), term});
    }
    std::stable_sort(measured.begin(), measured.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList sorted;
    sorted.reserve(measured.size());
    for (const auto &entry : std::as_const(measured))
        sorted.append(entry.second);
    return sorted;
}

ProtectedTextPayload protectTerms(const QString &text, const QStringList &terms)
{
    if (terms.isEmpty())
        return {text, {}};

    // Text that merely looks like a placeholder goes to the engine as it is: no term is
    // found inside it, and no placeholder put in is spelt like it, so restoring cannot
    // mistake it for one of ours.
    Claims claims;
    QSet<QString> lookalikes;
    if (text.contains(protectedTermPlaceholderPrefix)) {
        for (auto it = placeholderPattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            claims.emplace(match.capturedStart(), Claim{match.capturedEnd(), -1});
            lookalikes.insert(match.captured());
        }
    }

    // Only the text as it came is searched, never a placeholder put in for a longer term.
    claimTerms(text, terms, claims);

    ProtectedTextPayload payload;
    payload.text.reserve(text.size());
    QHash<qsizetype, QString> placeholderOfTerm;
    qsizetype spareIndex = terms.size();
    qsizetype copied = 0;
    for (const auto &[start, claim] : claims) {
        if (claim.term < 0)
            continue;
        QString &placeholder = placeholderOfTerm[claim.term];
        if (placeholder.isEmpty()) {
            placeholder = protectedTermPlaceholder(claim.term);
            // Its own number is taken by look-alike text: an index past every term's.
            while (lookalikes.contains(placeholder))
                placeholder = protectedTermPlaceholder(spareIndex++);
            payload.placeholders.insert(placeholder, terms.at(claim.term));
        }
        payload.text += QStringView(text).sliced(copied, start - copied);
        payload.text += placeholder;
        copied = claim.end;
    }
    payload.text += QStringView(text).sliced(copied);
    return payload;
}

QString restoreProtectedTerms(const QString &text, const QMap<QString, QString> &placeholders)
{
    if (placeholders.isEmpty() || !text.contains(protectedTermPlaceholderPrefix))
        return text;
    // One pass: a term put back is never searched again, and text of the placeholder's form
    // that stands for none of ours stays as it is.
    QString restored;
    restored.reserve(text.size());
    qsizetype copied = 0;
    for (auto it = placeholderPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto term = placeholders.constFind(match.captured());
        if (term == placeholders.constEnd())
            continue;
        restored += QStringView(text).sliced(copied, match.capturedStart() - copied);
        restored += *term;
        copied = match.capturedEnd();
    }
    restored += QStringView(text).sliced(copied);
    return restored;
}

} // namespace DirectionAndTerms
