// The user's protected terms: how the raw list is read, how terms become numbered
// placeholders before translation and how they come back afterwards.
#include "core/DirectionAndTerms.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace DirectionAndTerms;

using Placeholders = QMap<QString, QString>;

namespace {
QString ph(int index)
{
    return protectedTermPlaceholderPrefix + QString::number(index) + u"⟫"_s;
}

// The rule written as plainly as it reads: each term in the list's order takes, left to
// right, every occurrence that overlaps nothing taken before. For texts with no look-alike.
QString protectedByRule(const QString &text, const QStringList &terms)
{
    QList<int> termAt(text.size(), -1); // the term whose occurrence starts here
    QList<bool> taken(text.size(), false);
    for (int term = 0; term < terms.size(); ++term) {
        const QString &t = terms.at(term);
        for (qsizetype at = text.indexOf(t); at >= 0; at = text.indexOf(t, at + 1)) {
            if (std::any_of(taken.begin() + at, taken.begin() + at + t.size(), [](bool b) { return b; }))
                continue;
            std::fill(taken.begin() + at, taken.begin() + at + t.size(), true);
            termAt[at] = term;
        }
    }
    QString out;
    for (qsizetype at = 0; at < text.size();) {
        if (termAt[at] >= 0) {
            out += ph(termAt[at]);
            at += terms.at(termAt[at]).size();
        } else {
            out += text.at(at++);
        }
    }
    return out;
}
} // namespace

class TestProtectedTerms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placeholderPrefix();
    void termList_data();
    void termList();

    void protect_data();
    void protect();
    void restoreKeepsWhatTheEngineChanged();
    void restoreIgnoresEmptyPlaceholder();
    void restoreLeavesLookAlikes();
    void manyShortTermsOverALongText();
    void nestedAndOverlappingTerms_data();
    void nestedAndOverlappingTerms();
    void manyNestedTermsOverALongText();
};

void TestProtectedTerms::placeholderPrefix()
{
    QCOMPARE(protectedTermPlaceholderPrefix, u"\u27EAQVR_TERM_"_s);
    QCOMPARE(ph(1), u"\u27EAQVR_TERM_1\u27EB"_s);
    QCOMPARE(protectedTermPlaceholder(12), u"\u27EAQVR_TERM_12\u27EB"_s);
}

void TestProtectedTerms::termList_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("terms");
    QTest::newRow("null") << QString() << QStringList();
    QTest::newRow("empty") << u""_s << QStringList();
    QTest::newRow("longest first, ties keep their order")
        << u"XY\nAB CD\nAB"_s << QStringList{u"AB CD"_s, u"XY"_s, u"AB"_s};
    QTest::newRow("every kind of line break")
        << u"t1\rt2\r\nt3\u000Bt4\u000Ct5\u0085t6\u2028t7\u2029t8\nt9"_s
        << QStringList{u"t1"_s, u"t2"_s, u"t3"_s, u"t4"_s, u"t5"_s, u"t6"_s, u"t7"_s, u"t8"_s, u"t9"_s};
    QTest::newRow("blank lines dropped, terms trimmed")
        << u"  PDF  \n   \n\n\tOCR\u3000\n"_s << QStringList{u"PDF"_s, u"OCR"_s};
    QTest::newRow("duplicates stay") << u"PDF\nPDF"_s << QStringList{u"PDF"_s, u"PDF"_s};
    // Two user-perceived characters each, though longer in code units.
    QTest::newRow("combining accents count once")
        << u"e\u0301e\u0301\nabc"_s << QStringList{u"abc"_s, u"e\u0301e\u0301"_s};
    QTest::newRow("emoji sequence counts once")
        << u"\U0001F468\u200D\U0001F469\u200D\U0001F467\nab"_s
        << QStringList{u"ab"_s, u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s};
}

void TestProtectedTerms::termList()
{
    QFETCH(QString, raw);
    QFETCH(QStringList, terms);
    QCOMPARE(protectedTerms(raw), terms);
}

void TestProtectedTerms::protect_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("protectedText");
    QTest::addColumn<Placeholders>("placeholders");

    QTest::newRow("no terms") << QString() << u"Open the PDF"_s << u"Open the PDF"_s << Placeholders();
    QTest::newRow("longer term first, inner term untouched")
        << u"XY\nAB CD\nAB"_s << u"AB CD, then AB and XY"_s
        << ph(0) + u", then "_s + ph(2) + u" and "_s + ph(1)
        << Placeholders{{ph(0), u"AB CD"_s}, {ph(1), u"XY"_s}, {ph(2), u"AB"_s}};
    QTest::newRow("absent term leaves a gap") << u"DeepSeek\nPDF"_s << u"Export as PDF"_s
                                              << u"Export as "_s + ph(1) << Placeholders{{ph(1), u"PDF"_s}};
    QTest::newRow("capitals protect only capitals")
        << u"PDF"_s << u"a pdf file"_s << u"a pdf file"_s << Placeholders();
    QTest::newRow("every occurrence")
        << u"PDF"_s << u"PDF to PDF"_s << ph(0) + u" to "_s + ph(0) << Placeholders{{ph(0), u"PDF"_s}};
    QTest::newRow("Chinese term") << u"深度求索"_s << u"欢迎使用深度求索"_s << u"欢迎使用"_s + ph(0)
                                  << Placeholders{{ph(0), u"深度求索"_s}};
    // Terms are found in the text as it came, never inside a placeholder put in before.
    QTest::newRow("digit term beside a placeholder")
        << u"DeepSeek\n0"_s << u"DeepSeek 0"_s << ph(0) + u" "_s + ph(1)
        << Placeholders{{ph(0), u"DeepSeek"_s}, {ph(1), u"0"_s}};
    QTest::newRow("word TERM beside a placeholder")
        << u"GitHub\nTERM"_s << u"GitHub TERM"_s << ph(0) + u" "_s + ph(1)
        << Placeholders{{ph(0), u"GitHub"_s}, {ph(1), u"TERM"_s}};
    QTest::newRow("two-digit index beside a digit term")
        << u"aaa\nbbb\nccc\nddd\neee\nfff\nggg\nhhh\niii\njjj\nkkk\n1"_s << u"kkk 1"_s
        << ph(10) + u" "_s + ph(11) << Placeholders{{ph(10), u"kkk"_s}, {ph(11), u"1"_s}};
    // A letter of the placeholder's own text, listed many times: one placeholder, not a
    // text that doubles with each line.
    QTest::newRow("R listed twelve times")
        << u"R\n"_s.repeated(12) << u"Learn R today"_s << u"Learn "_s + ph(0) + u" today"_s
        << Placeholders{{ph(0), u"R"_s}};
    QTest::newRow("overlapping occurrences, leftmost first")
        << u"aa"_s << u"aaa"_s << ph(0) + u"a"_s << Placeholders{{ph(0), u"aa"_s}};
    // Recognised text that already holds the placeholder's form goes out as it is; the term
    // whose number it spells takes one past the list.
    QTest::newRow("look-alike placeholder kept")
        << u"Codex\nDeepSeek\nGitHub\nPDF\nOCR"_s << u"a \u27EAQVR_TERM_1\u27EB GitHub PDF"_s
        << u"a \u27EAQVR_TERM_1\u27EB "_s + ph(5) + u" "_s + ph(3)
        << Placeholders{{ph(5), u"GitHub"_s}, {ph(3), u"PDF"_s}};
    QTest::newRow("no term inside a look-alike")
        << u"TERM"_s << u"keep \u27EAQVR_TERM_0\u27EB and TERM"_s
        << u"keep \u27EAQVR_TERM_0\u27EB and "_s + ph(1) << Placeholders{{ph(1), u"TERM"_s}};
}

void TestProtectedTerms::protect()
{
    QFETCH(QString, raw);
    QFETCH(QString, text);
    QFETCH(QString, protectedText);
    QFETCH(Placeholders, placeholders);

    const ProtectedTextPayload payload = protectTerms(text, protectedTerms(raw));
    QCOMPARE(payload.text, protectedText);
    QCOMPARE(payload.placeholders, placeholders);
    QCOMPARE(restoreProtectedTerms(payload.text, payload.placeholders), text);
}

void TestProtectedTerms::restoreKeepsWhatTheEngineChanged()
{
    const Placeholders map{{ph(0), u"DeepSeek"_s}, {ph(1), u"PDF"_s}};
    const QString engineText = u"用 "_s + ph(0) + u" 打开 \u27EAQVR_TERM_ 1\u27EB，再打开 "_s + ph(0);
    QCOMPARE(restoreProtectedTerms(engineText, map),
             u"用 DeepSeek 打开 \u27EAQVR_TERM_ 1\u27EB，再打开 DeepSeek"_s);
}

void TestProtectedTerms::restoreLeavesLookAlikes()
{
    // The engine echoes a look-alike that no placeholder of ours stands for.
    QCOMPARE(restoreProtectedTerms(u"\u27EAQVR_TERM_1\u27EB "_s + ph(5), {{ph(5), u"GitHub"_s}}),
             u"\u27EAQVR_TERM_1\u27EB GitHub"_s);
    // A term put back is not searched again, even when it spells a placeholder.
    QCOMPARE(restoreProtectedTerms(ph(0) + ph(1), {{ph(0), ph(1)}, {ph(1), u"x"_s}}), ph(1) + u"x"_s);
}

// Thousands of short terms over a long text: every occurrence is found, the text grows by
// no more than its placeholders, and it comes back whole. (bench_direction prints the cost.)
void TestProtectedTerms::manyShortTermsOverALongText()
{
    QStringList raw;
    for (int i = 0; i < 3000; ++i)
        raw.append(u"w%1"_s.arg(i));
    QString text;
    for (int i = 0; text.size() < 100000; ++i)
        text += u"say w%1 and x%1; "_s.arg(i * 7 % 5000);
    const QStringList terms = protectedTerms(raw.join(u'\n'));

    const ProtectedTextPayload payload = protectTerms(text, terms);

    QVERIFY(!payload.text.contains(u" w"_s));
    QCOMPARE(payload.text.count(protectedTermPlaceholderPrefix), text.count(u" w"_s));
    QVERIFY(payload.placeholders.size() <= terms.size());
    QCOMPARE(restoreProtectedTerms(payload.text, payload.placeholders), text);
}

void TestProtectedTerms::nestedAndOverlappingTerms_data()
{
    // The list as protectTerms takes it, in the order given: not always longest first.
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QString>("text");
    QTest::newRow("suffixes of each other, longest first")
        << QStringList{u"aaaa"_s, u"aaa"_s, u"aa"_s, u"a"_s} << u"aaaaaaaaaaaaaa"_s;
    QTest::newRow("suffixes of each other, shortest first")
        << QStringList{u"a"_s, u"aa"_s, u"aaa"_s} << u"aaaaaaa"_s;
    QTest::newRow("a shorter term listed first inside a longer one")
        << QStringList{u"bc"_s, u"abcd"_s, u"ab"_s} << u"abcd abc bcd"_s;
    QTest::newRow("chained overlaps")
        << QStringList{u"abc"_s, u"bcd"_s, u"cd"_s, u"ab"_s} << u"abcdabcdbcd"_s;
    QTest::newRow("prefixes and suffixes")
        << QStringList{u"abab"_s, u"bab"_s, u"aba"_s, u"ab"_s, u"b"_s} << u"ababababbabab"_s;
    QTest::newRow("repeated terms") << QStringList{u"aa"_s, u"a"_s, u"aa"_s, u"a"_s} << u"aaaaa"_s;
    QTest::newRow("Chinese and a character outside the basic plane")
        << QStringList{u"度求索"_s, u"深度"_s, u"\U0001F600求"_s, u"求"_s} << u"深度求索深度\U0001F600求求"_s;
    // Short random lists over two letters, where terms end in and overlap each other most.
    auto random = QRandomGenerator(20261217);
    for (int row = 0; row < 40; ++row) {
        QStringList terms;
        const int count = random.bounded(1, 9);
        for (int i = 0; i < count; ++i) {
            QString term;
            for (int length = random.bounded(1, 6); length > 0; --length)
                term += QChar(u'a' + random.bounded(2));
            terms.append(term);
        }
        QString text;
        for (int i = 0; i < 60; ++i)
            text += QChar(u'a' + random.bounded(2));
        QTest::addRow("random %d", row) << terms << text;
    }
}

void TestProtectedTerms::nestedAndOverlappingTerms()
{
    QFETCH(QStringList, terms);
    QFETCH(QString, text);

    const ProtectedTextPayload payload = protectTerms(text, terms);

    QCOMPARE(payload.text, protectedByRule(text, terms));
    QCOMPARE(restoreProtectedTerms(payload.text, payload.placeholders), text);
}

// 500 terms that end in each other over 20,000 letters: the longest claims every run it can,
// the shorter ones the rest. (bench_direction prints the cost.)
void TestProtectedTerms::manyNestedTermsOverALongText()
{
    QStringList raw;
    for (int length = 1; length <= 500; ++length)
        raw.append(QString(length, u'a'));
    const QString text = QString(20000, u'a') + u"b"_s + QString(510, u'a');

    const ProtectedTextPayload payload = protectTerms(text, protectedTerms(raw.join(u'\n')));

    QCOMPARE(payload.text, ph(0).repeated(40) + u"b"_s + ph(0) + ph(490));
    QCOMPARE(payload.placeholders, (Placeholders{{ph(0), QString(500, u'a')}, {ph(490), QString(10, u'a')}}));
}

void TestProtectedTerms::restoreIgnoresEmptyPlaceholder()
{
    QCOMPARE(restoreProtectedTerms(u"abc"_s, {{QString(), u"X"_s}}), u"abc"_s);
    QCOMPARE(restoreProtectedTerms(u"abc"_s, {}), u"abc"_s);
}

QTEST_GUILESS_MAIN(TestProtectedTerms)
#include "tst_protectedterms.moc"
