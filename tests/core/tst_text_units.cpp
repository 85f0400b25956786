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
        QTest::newRow("chinese") << u"你好，world"_s << true << qsizetype(8);
        // A character outside the basic plane, written as a surrogate pair.
        QTest::newRow("extension B ideograph") << u"x\U00020000"_s << true << qsizetype(2);
        QTest::newRow("kana is no ideograph") << u"カタカナ"_s << false << qsizetype(4);
        QTest::newRow("emoji sequence counts once") << u"👩\u200d💻"_s << false << qsizetype(1);
        QTest::newRow("lone surrogate") << QString(QChar(0xd840)) << false << qsizetype(1);
    }

    void counts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ideograph);
        QFETCH(qsizetype, graphemes);
        QCOMPARE(TextUnits::containsIdeograph(text), ideograph);
        QCOMPARE(TextUnits::graphemeCount(text), graphemes);
    }
};

QTEST_GUILESS_MAIN(TestTextUnits)
#include "tst_text_units.moc"
