// Which way a text is translated: the script test of the automatic mode and the
// language pair of each direction.
#include "core/DirectionAndTerms.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace DirectionAndTerms;

// Registers the enum with the meta-type system, which QTest::addColumn and QFETCH need to keep it
// as a data column in fixedModeHolds_data.
Q_DECLARE_METATYPE(TranslationDirectionMode)

class TestDirection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void automaticFollowsTheScript_data();
    void automaticFollowsTheScript();
    void fixedModeHolds_data();
    void fixedModeHolds();
    void languagePairForEachMode();
};

// Only an ideograph makes a text Chinese: kana, hangul, CJK punctuation do not.
void TestDirection::automaticFollowsTheScript_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("chinese");
    // Empty text holds no ideograph, so the automatic mode falls back to English to Chinese.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("latin, digits, punctuation") << u"Build 42 failed: retry?"_s << false;
    QTest::newRow("one Han in latin") << u"Open the 门 please"_s << true;
    QTest::newRow("kana only") << u"ひらがなカタカナ"_s << false;
    QTest::newRow("hangul only") << u"안녕하세요"_s << false;
    QTest::newRow("CJK punctuation only") << u"，。「」！"_s << false;
    QTest::newRow("ideographic zero") << u"〇"_s << true;
    // U+20000 is stored as a surrogate pair, so this row passes only if the script test reads
    // whole code points rather than single UTF-16 units.
    QTest::newRow("Han outside the BMP") << u"x \U00020000 y"_s << true;
    // A high surrogate with no low half forms no code point and must not count as Han.
    QTest::newRow("lone surrogate") << QString(QChar(0xD840)) << false;
}

void TestDirection::automaticFollowsTheScript()
{
    QFETCH(QString, text);
    QFETCH(bool, chinese);
    using M = TranslationDirectionMode;
    QCOMPARE(resolvedDirection(M::auto_, text), chinese ? M::chineseToEnglish : M::englishToChinese);
    // Pairs read source first, then target: a Chinese text goes from zh-Hans to en.
    const std::pair<QString, QString> expected =
        chinese ? std::pair{u"zh-Hans"_s, u"en"_s} : std::pair{u"en"_s, u"zh-Hans"_s};
    // For the same text, languagePair in the automatic mode must agree with resolvedDirection.
    QCOMPARE(languagePair(text, M::auto_), expected);
}

void TestDirection::fixedModeHolds_data()
{
    QTest::addColumn<TranslationDirectionMode>("mode");
    QTest::addColumn<QString>("text");
    using M = TranslationDirectionMode;
    QTest::newRow("zh_to_en for English") << M::chineseToEnglish << u"Hello"_s;
    QTest::newRow("en_to_zh for Chinese") << M::englishToChinese << u"你好"_s;
    QTest::newRow("zh_to_en for Chinese") << M::chineseToEnglish << u"你好"_s;
    // A fixed mode comes back unchanged whatever the text, even when the text is empty or in the
    // other script.
    QTest::newRow("en_to_zh for empty text") << M::englishToChinese << QString();
}

void TestDirection::fixedModeHolds()
{
    QFETCH(TranslationDirectionMode, mode);
    QFETCH(QString, text);
    QCOMPARE(resolvedDirection(mode, text), mode);
}

void TestDirection::languagePairForEachMode()
{
    using Pair = std::pair<QString, QString>;
    const Pair enZh{u"en"_s, u"zh-Hans"_s};
    const Pair zhEn{u"zh-Hans"_s, u"en"_s};
    QCOMPARE(languagePair(u"你好"_s, TranslationDirectionMode::englishToChinese), enZh);
    QCOMPARE(languagePair(u"Hello"_s, TranslationDirectionMode::chineseToEnglish), zhEn);
    QCOMPARE(languagePair(u"Hello"_s, TranslationDirectionMode::auto_), enZh);
    // One ideograph among Latin letters is enough to turn the automatic pair around.
    QCOMPARE(languagePair(u"Hello 你"_s, TranslationDirectionMode::auto_), zhEn);
}

QTEST_GUILESS_MAIN(TestDirection)
#include "tst_direction.moc"
