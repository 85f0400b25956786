/*
 * Tests the workflow value types. Each enum's cases come in a fixed order with a raw string and a
 * display label, and a raw string builds a case only when it matches exactly. Overlay segments
 * carry their own identifier, while cache entries and requests compare by value.
 */
#include "core/WorkflowTypes.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestWorkflowTypes : public QObject
{
    Q_OBJECT

    template<typename E> static void compareCases(const QStringList &raws, const QStringList &labels)
    {
        QStringList actualRaws, actualLabels;
        // allCases fixes the order, so the expected lists must follow it, and every raw value must
        // build the same case back through fromRaw.
        for (E v : allCases<E>()) {
            actualRaws << rawValue(v);
            actualLabels << label(v);
            QCOMPARE(fromRaw<E>(rawValue(v)), std::optional<E>(v));
        }
        QCOMPARE(actualRaws, raws);
        QCOMPARE(actualLabels, labels);
    }

private Q_SLOTS:
    void casesInOrderWithRawValuesAndLabels()
    {
        compareCases<TranslationProvider>({u"apple"_s, u"deepseek"_s}, {u"系统翻译"_s, u"DeepSeek"_s});
        compareCases<TranslationDirectionMode>({u"auto"_s, u"en_to_zh"_s, u"zh_to_en"_s},
                                               {u"自动判断"_s, u"英文 -> 中文"_s, u"中文 -> 英文"_s});
        compareCases<CopyMode>(
            {u"off"_s, u"source"_s, u"translated"_s, u"currentDisplay"_s},
            {u"不自动复制"_s, u"自动复制原文"_s, u"自动复制译文"_s, u"自动复制当前显示内容"_s});
    }

    void onlyExactRawValuesBuildACase_data()
    {
        QTest::addColumn<QString>("raw");
        // fromRaw matches exactly: other capitals, padding, an unknown word, the empty string and
        // a display label all give nullopt.
        QTest::newRow("capitals") << u"EN_TO_ZH"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("other word") << u"english"_s;
        QTest::newRow("padded") << u" en_to_zh"_s;
        QTest::newRow("label") << u"英文 -> 中文"_s;
    }
    void onlyExactRawValuesBuildACase()
    {
        QFETCH(QString, raw);
        QCOMPARE(fromRaw<TranslationDirectionMode>(raw), std::nullopt);
        // A provider's label is no raw value either, though it differs from the raw value only in
        // letter case.
        QCOMPARE(fromRaw<TranslationProvider>(u"DeepSeek"_s), std::nullopt);
    }

    void everySegmentHasItsOwnIdentifier()
    {
        const QRectF rect(0.1, 0.2, 0.5, 0.1);
        const OverlayTextSegment a(u"Hello"_s, rect);
        const OverlayTextSegment b(u"Hello"_s, rect);
        QVERIFY(!a.id.isNull());
        QVERIFY(a.id != b.id);
        // Same text and rectangle, yet the segments differ, so equality includes the identifier; a
        // copy keeps it and compares equal.
        QVERIFY(!(a == b));
        const OverlayTextSegment copy = a;
        QCOMPARE(copy, a);
    }

    void cacheEntryMayHoldTextWithoutLines()
    {
        // A whole translated text with an empty segment list is a valid entry, so readers must not
        // assume lines are present.
        const TranslationCacheEntry entry{u"Hello\nWorld"_s, u"你好\n世界"_s, {}};
        QVERIFY(entry.translatedSegments.isEmpty());
        QVERIFY(!entry.translatedText.isEmpty());
    }

    void requestsCompareTextAndLanguages()
    {
        const TranslationRequest a{u"Hello"_s, {u"en"_s, u"zh-Hans"_s}};
        TranslationRequest b = a;
        QCOMPARE(a, b);
        // Changing only the target language makes the requests unequal, so the language
        // configuration is part of equality.
        b.configuration.target = u"en"_s;
        QVERIFY(!(a == b));
    }
};

QTEST_GUILESS_MAIN(TestWorkflowTypes)
#include "tst_workflowtypes.moc"
