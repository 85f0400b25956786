/*
 * Checks the text helpers against a table of strings: whether a text holds an ideograph, how many
 * grapheme clusters it has, and where the next cluster boundary lies at or after a UTF-16 offset.
 * Each counts row is checked through graphemeCount and through a GraphemeBoundaries walker, so the
 * two counting paths must agree. The boundary rows probe offsets that fall inside clusters of
 * several units, and a last test checks that a capped count stops early.
 */
#include "core/TextUnits.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestTextUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ideograph");
        QTest::addColumn<qsizetype>("graphemes");

        QTest::newRow("empty") << QString() << false << qsizetype(0);
        QTest::newRow("latin") << u"Hello"_s << false << qsizetype(5);
        QTest::newRow("combining accent counts once") << u"e\u0301t\u00e9"_s << false << qsizetype(3);
        QTest::newRow("line feed counts") << u"a\nb"_s << false << qsizetype(3);
        // Two Han characters, a full-width comma and five Latin letters give 2 + 1 + 5 = 8
        // clusters; the Han characters set the ideograph flag.
        QTest::newRow("chinese") << u"你好，world"_s << true << qsizetype(8);
        // A character outside the basic plane, written as a surrogate pair.
        QTest::newRow("extension B ideograph") << u"x\U00020000"_s << true << qsizetype(2);
        QTest::newRow("kana is no ideograph") << u"カタカナ"_s << false << qsizetype(4);
        QTest::newRow("emoji sequence counts once") << u"👩\u200d💻"_s << false << qsizetype(1);
        // An unpaired high surrogate still counts as one cluster, and on its own it is no
        // ideograph.
        QTest::newRow("lone surrogate") << QString(QChar(0xd840)) << false << qsizetype(1);
        // U+3006 and U+3005 are neighbours, and only U+3006 must count as an ideograph, so these
        // two rows pin where the ideograph range starts.
        QTest::newRow("the first ideograph, after Latin") << u"abc\u3006"_s << true << qsizetype(4);
        QTest::newRow("iteration mark is no ideograph") << u"abc\u3005"_s << false << qsizetype(4);
        // Two regional indicators, four UTF-16 units, make one flag cluster.
        QTest::newRow("flag counts once") << u"\U0001F1E8\U0001F1F3"_s << false << qsizetype(1);
        // A leading, a vowel and a trailing jamo compose one syllable cluster, and jamo are no
        // ideograph.
        QTest::newRow("Hangul jamo count once") << u"\u1100\u1161\u11A8"_s << false << qsizetype(1);
    }

    void counts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ideograph);
        QFETCH(qsizetype, graphemes);
        QCOMPARE(TextUnits::containsIdeograph(text), ideograph);
        QCOMPARE(TextUnits::graphemeCount(text), graphemes);
        // The cap of 100 is above every row's count, so it never cuts these counts short.
        QCOMPARE(TextUnits::GraphemeBoundaries(text).countUpTo(100), graphemes);
    }

    // The first boundary at an offset or after it, found without reading the whole text.
    void boundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("offset");
        QTest::addColumn<qsizetype>("boundary");

        const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
        const QString flags = u"\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8"_s;
        const QString marked = u"a"_s + QString(1000, QChar(0x0301));
        QTest::newRow("start") << u"e\u0301x"_s << qsizetype(0) << qsizetype(0);
        QTest::newRow("before a combining mark") << u"e\u0301x"_s << qsizetype(1) << qsizetype(2);
        QTest::newRow("between characters") << u"e\u0301x"_s << qsizetype(2) << qsizetype(2);
        QTest::newRow("end") << u"e\u0301x"_s << qsizetype(3) << qsizetype(3);
        QTest::newRow("past the end") << u"e\u0301x"_s << qsizetype(9) << qsizetype(3);
        QTest::newRow("inside an emoji sequence") << family + u"x"_s << qsizetype(2) << family.size();
        // Offset 2 lies inside the first flag, units 0 to 3, so the next boundary is 4, where the
        // second flag starts.
        QTest::newRow("inside a flag") << flags << qsizetype(2) << qsizetype(4);
        QTest::newRow("between two flags") << flags << qsizetype(4) << qsizetype(4);
        // The thousand marks keep offset 5 inside one cluster of 1001 units, so the boundary is
        // the text's end.
        QTest::newRow("inside a letter under many marks") << marked << qsizetype(5) << marked.size();
    }
    void boundaries()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, offset);
        QFETCH(qsizetype, boundary);
        QCOMPARE(TextUnits::GraphemeBoundaries(text).atOrAfter(offset), boundary);
    }

    void countStopsPastTheCap()
    {
        // With a cap of 3 the count stops one past it: six letters give 4, not 6.
        QCOMPARE(TextUnits::GraphemeBoundaries(u"abcdef"_s).countUpTo(3), qsizetype(4));
        QCOMPARE(TextUnits::GraphemeBoundaries(u"a"_s + QString(1000, QChar(0x0301))).countUpTo(3),
                 qsizetype(1));
        QCOMPARE(TextUnits::GraphemeBoundaries(QString()).countUpTo(3), qsizetype(0));
    }
};

QTEST_GUILESS_MAIN(TestTextUnits)
#include "tst_text_units.moc"
