#include "core/DirectionAndTerms.h"

#include "core/TextUnits.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <map>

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

// Finds every occurrence of many terms in one pass over the text (Aho-Corasick), so a
// long list costs little more than a short one. Terms are matched as plain UTF-16 text.
class TermFinder
{
public:
    struct Occurrence {
        qsizetype term; // index in the list
        qsizetype start;
    };

    explicit TermFinder(const QStringList &terms)
    {
        m_nodes.append(Node{});
        for (qsizetype i = 0; i < terms.size(); ++i) {
            const QString &term = terms.at(i);
            qint32 node = 0;
            for (const QChar c : term)
                node = childOrNew(node, c.unicode());
            // A repeated term finds nothing its first copy has not claimed: only the first counts.
            if (m_nodes[node].term < 0) {
                m_nodes[node].term = i;
                m_nodes[node].length = term.size();
            }
        }
        linkFailures();
    }

    QList<Occurrence> find(QStringView text) const
    {
        QList<Occurrence> found;
        qint32 node = 0;
        for (qsizetype at = 0; at < text.size(); ++at) {
            node = step(node, text[at].unicode());
            for (qint32 hit = m_nodes[node].term >= 0 ? node : m_nodes[node].output; hit > 0;
                 hit = m_nodes[hit].output)
                found.append({m_nodes[hit].term, at + 1 - m_nodes[hit].length});
        }
        return found;
    }

private:
    struct Node {
        qint32 failure = 0;
        // The nearest node down the failure chain that ends a term; 0 for none.
        qint32 output = 0;
        qsizetype term = -1;
        qsizetype length = 0;
    };

    static quint64 edge(qint32 node, char16_t c) { return (quint64(quint32(node)) << 16) | c; }

    qint32 childOrNew(qint32 node, char16_t c)
    {
        const auto found = m_edges.constFind(edge(node, c));
        if (found != m_edges.constEnd())
            return *found;
        const auto child = qint32(m_nodes.size());
        m_nodes.append(Node{});
        m_edges.insert(edge(node, c), child);
        m_children[node].append({c, child});
        return child;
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

    void linkFailures()
    {
        // Breadth first, so every node's failure lies nearer the root and is linked already.
        QList<qint32> queue;
        for (const auto &[c, child] : m_children.value(0))
            queue.append(child);
        for (qsizetype next = 0; next < queue.size(); ++next) {
            const qint32 node = queue.at(next);
            for (const auto &[c, child] : m_children.value(node)) {
                // The longest proper suffix of the child's text that some term starts with.
                const qint32 failure = step(m_nodes[node].failure, c);
                m_nodes[child].failure = failure;
                m_nodes[child].output = m_nodes[failure].term >= 0 ? failure : m_nodes[failure].output;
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

bool overlapsClaim(const Claims &claims, qsizetype start, qsizetype end)
{
    // Only the last claim that starts before `end` can reach into [start, end).
    const auto after = claims.lower_bound(end);
    return after != claims.begin() && std::prev(after)->second.end > start;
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

    // Only the text as it came is searched, never a placeholder put in for a longer term:
    // longest terms first, each taking every occurrence that no earlier claim overlaps.
    QList<TermFinder::Occurrence> found = TermFinder(terms).find(text);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.term < b.term; });
    for (const TermFinder::Occurrence &occurrence : std::as_const(found)) {
        const qsizetype end = occurrence.start + terms.at(occurrence.term).size();
        if (!overlapsClaim(claims, occurrence.start, end))
            claims.emplace(occurrence.start, Claim{end, occurrence.term});
    }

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
