// The result handlers: what a success or failure leaves published, the per-engine cache,
// the copy modes and pinning.
#include "support/Fakes.h"
#include "support/StagedWorkflow.h"
#include "support/TestServices.h"

#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QList<OverlayTextSegment> lines(int count, double width = 1.0)
{
    QList<OverlayTextSegment> result;
    for (int i = 0; i < count; ++i)
        result.append(
            OverlayTextSegment(u"line %1"_s.arg(i + 1), QRectF(0.0, i / double(count), width, 0.2)));
    return result;
}

} // namespace

class tst_ResultsHandlers : public QObject
{
    Q_OBJECT

private:
    // Both are recreated in init() for every test, so no fake or workflow state carries over from
    // one test to the next.
    std::unique_ptr<TestServices> m_fakes;
    std::unique_ptr<StagedWorkflow> m_workflow;

    StagedWorkflow &wf() { return *m_workflow; }
    SettingsStore &settings() { return m_fakes->settings(); }

private Q_SLOTS:
    void init()
    {
        m_fakes = std::make_unique<TestServices>();
        m_workflow = m_fakes->makeWorkflow<StagedWorkflow>();
    }

    void cleanup()
    {
        // The workflow was made from m_fakes' services, so it is destroyed before the fakes.
        m_workflow.reset();
        m_fakes.reset();
    }

    void startedOnlySetsStatus()
    {
        wf().setTranslatedText(u"keep"_s);
        // Starting a translation only changes the status. The earlier translated text stays until
        // a result arrives.
        wf().handleTranslationStarted();
        QCOMPARE(wf().translationStatus(), u"翻译中"_s);
        QCOMPARE(wf().translatedText(), u"keep"_s);
    }

    void wholeTextSuccess_data()
    {
        QTest::addColumn<int>("sourceLines");
        QTest::addColumn<int>("expectedTranslatedLines");
        // A whole-text result replaces the segments only when there is exactly one source line.
        // With zero or several lines, the earlier translated segment stays as the single entry.
        QTest::newRow("no line leaves lines") << 0 << 1;
        QTest::newRow("one line makes one line") << 1 << 1;
        QTest::newRow("three lines leave lines") << 3 << 1;
    }

    void wholeTextSuccess()
    {
        QFETCH(int, sourceLines);
        QFETCH(int, expectedTranslatedLines);
        const auto source = lines(sourceLines);
        const OverlayTextSegment earlier(u"earlier"_s, QRectF(0.1, 0.1, 0.5, 0.5));
        wf().setSourceText(u"source"_s);
        wf().setSourceSegments(source);
        wf().setTranslatedSegments({earlier});
        // A switch is marked in flight so the test can see the success clear it.
        wf().setProviderSwitchInFlight(TranslationProvider::deepseek);

        wf().handleTranslationSuccess(u"译文"_s);

        QCOMPARE(wf().translatedText(), u"译文"_s);
        QCOMPARE(wf().translatedSegments().size(), expectedTranslatedLines);
        if (sourceLines == 1) {
            const OverlayTextSegment made = wf().translatedSegments().first();
            QCOMPARE(made.text, u"译文"_s);
            QCOMPARE(made.rect, source.first().rect);
            // The new segment takes the source line's rect but gets an id of its own.
            QVERIFY(made.id != source.first().id);
        } else {
            QCOMPARE(wf().translatedSegments().first(), earlier);
        }
        QCOMPARE(wf().translationStatus(), u"翻译完成"_s);
        QVERIFY(!wf().providerSwitchInFlight());
        // With no active provider set, the result is cached under apple.
        QVERIFY(wf().cachedResults().contains(TranslationProvider::apple));
    }

    void segmentSuccessJoinsLines()
    {
        wf().setSourceText(u"a\nb"_s);
        wf().setSourceSegments(lines(2));
        const QList<OverlayTextSegment> translated{OverlayTextSegment(u"甲"_s, QRectF(0, 0, 1, 0.5)),
                                                   OverlayTextSegment(u"乙"_s, QRectF(0, 0.5, 1, 0.5))};
        wf().setActiveResultProvider(TranslationProvider::deepseek);
        // Segment results set the translated text by joining the segment texts with newlines.
        wf().handleSegmentTranslationSuccess(translated);
        QCOMPARE(wf().translatedSegments(), translated);
        QCOMPARE(wf().translatedText(), u"甲\n乙"_s);
        QCOMPARE(wf().translationStatus(), u"翻译完成"_s);
        // Cached under the active provider, deepseek here, together with the source text and the
        // translated segments.
        const TranslationCacheEntry entry = wf().cachedResults().value(TranslationProvider::deepseek);
        QCOMPARE(entry.sourceText, u"a\nb"_s);
        QCOMPARE(entry.translatedSegments, translated);
    }

    void failureClearsButKeepsCache()
    {
        wf().setSourceText(u"hello"_s);
        wf().handleTranslationSuccess(u"你好"_s);
        wf().setProviderSwitchInFlight(TranslationProvider::deepseek);
        // Failure clears the shown result and the in-flight switch, but the cache entry from the
        // success above survives.
        wf().handleTranslationFailure(u"坏了"_s);
        QVERIFY(wf().translatedText().isEmpty());
        QVERIFY(wf().translatedSegments().isEmpty());
        QCOMPARE(wf().translationStatus(), u"翻译失败"_s);
        QCOMPARE(wf().lastErrorMessage(), u"坏了"_s);
        QVERIFY(!wf().providerSwitchInFlight());
        QCOMPARE(wf().cachedResults().value(TranslationProvider::apple).translatedText, u"你好"_s);
    }

    void emptyResultsAreNotCached_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::newRow("empty translation") << u"hello"_s << QString();
        QTest::newRow("empty source") << QString() << u"你好"_s;
    }

    // A success with an empty source or an empty translation adds no cache entry.
    void emptyResultsAreNotCached()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        wf().setSourceText(source);
        wf().handleTranslationSuccess(translation);
        QVERIFY(wf().cachedResults().isEmpty());
    }

    void switchToCachedResult()
    {
        wf().setSourceText(u"hello"_s);
        wf().setSourceSegments(lines(1));
        wf().setActiveResultProvider(TranslationProvider::deepseek);
        // Two successes for the same source leave one cache entry for each provider.
        wf().handleTranslationSuccess(u"你好（DS）"_s);
        const auto deepseekLines = wf().translatedSegments();
        wf().setActiveResultProvider(TranslationProvider::apple);
        wf().handleTranslationSuccess(u"你好"_s);

        // The engine that produced the current result shows the same result again.
        QVERIFY(wf().switchToCachedResult(TranslationProvider::apple));
        QCOMPARE(wf().translatedText(), u"你好"_s);
        // Marked before the switch, to show that a switch to a cached result leaves it set.
        wf().setProviderSwitchInFlight(TranslationProvider::deepseek);
        m_fakes->pasteboard.copies.clear();
        // Copy mode is translated, yet switching to a cached result copies nothing to the
        // pasteboard.
        settings().setString(SettingsKeys::copyMode, u"translated"_s);
        QVERIFY(wf().switchToCachedResult(TranslationProvider::deepseek));
        QCOMPARE(wf().activeResultProvider(), TranslationProvider::deepseek);
        QCOMPARE(wf().translatedText(), u"你好（DS）"_s);
        QCOMPARE(wf().translatedSegments(), deepseekLines);
        QCOMPARE(wf().translationStatus(), u"翻译完成"_s);
        QCOMPARE(wf().providerSwitchInFlight(), std::optional(TranslationProvider::deepseek));
        QVERIFY(m_fakes->pasteboard.copies.isEmpty());

        // A cached result of an earlier selection is never shown.
        wf().setSourceText(u"other"_s);
        // Cache entries are tied to their source text. Once the source changes, no entry matches,
        // the switch fails, and the shown text stays.
        QVERIFY(!wf().switchToCachedResult(TranslationProvider::apple));
        QCOMPARE(wf().translatedText(), u"你好（DS）"_s);
    }

    void switchWithoutEntry()
    {
        wf().setSourceText(u"hello"_s);
        wf().setTranslatedText(u"x"_s);
        QVERIFY(!wf().switchToCachedResult(TranslationProvider::deepseek));
        // A failed switch leaves the active provider at its default, apple, and the text
        // unchanged.
        QCOMPARE(wf().activeResultProvider(), TranslationProvider::apple);
        QCOMPARE(wf().translatedText(), u"x"_s);
    }

    void copyAfterSuccess_data()
    {
        QTest::addColumn<std::optional<QString>>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QStringList>("copies");
        const std::optional<QString> absent;
        // Only translated and currentDisplay copy after a success. Matching is case-sensitive, so
        // Translated copies nothing.
        QTest::newRow("absent") << absent << u"s"_s << u"t"_s << QStringList();
        QTest::newRow("off") << std::optional(u"off"_s) << u"s"_s << u"t"_s << QStringList();
        QTest::newRow("source") << std::optional(u"source"_s) << u"s"_s << u"t"_s << QStringList();
        QTest::newRow("unknown") << std::optional(u"Translated"_s) << u"s"_s << u"t"_s << QStringList();
        QTest::newRow("translated") << std::optional(u"translated"_s) << u"s"_s << u"t"_s
                                    << QStringList{u"t"_s};
        // The translated mode copies nothing when the translation is empty.
        QTest::newRow("translated, empty")
            << std::optional(u"translated"_s) << u"s"_s << QString() << QStringList();
        // currentDisplay copies the translation, or the source when the translation is empty, and
        // nothing when both are empty.
        QTest::newRow("current") << std::optional(u"currentDisplay"_s) << u"s"_s << u"t"_s
                                 << QStringList{u"t"_s};
        QTest::newRow("current, empty translation")
            << std::optional(u"currentDisplay"_s) << u"s"_s << QString() << QStringList{u"s"_s};
        QTest::newRow("current, both empty")
            << std::optional(u"currentDisplay"_s) << QString() << QString() << QStringList();
    }

    void copyAfterSuccess()
    {
        QFETCH(std::optional<QString>, mode);
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(QStringList, copies);
        if (mode)
            settings().setString(SettingsKeys::copyMode, *mode);
        wf().setSourceText(source);
        wf().handleTranslationSuccess(translation);
        QCOMPARE(m_fakes->pasteboard.copies, copies);
    }

    void copyAfterTap_data()
    {
        QTest::addColumn<std::optional<QString>>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("copies");
        // After a tap only currentDisplay copies. It copies the given text as is, spaces included,
        // and copies even an empty string.
        QTest::newRow("absent") << std::optional<QString>() << u"shown"_s << QStringList();
        QTest::newRow("translated") << std::optional(u"translated"_s) << u"shown"_s << QStringList();
        QTest::newRow("current") << std::optional(u"currentDisplay"_s) << u" shown "_s
                                 << QStringList{u" shown "_s};
        QTest::newRow("current, empty")
            << std::optional(u"currentDisplay"_s) << QString() << QStringList{QString()};
    }

    void copyAfterTap()
    {
        QFETCH(std::optional<QString>, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, copies);
        if (mode)
            settings().setString(SettingsKeys::copyMode, *mode);
        wf().copyVisibleTextIfNeeded(text);
        QCOMPARE(m_fakes->pasteboard.copies, copies);
    }

    void autoPin_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("sourceLines");
        QTest::addColumn<bool>("positioned");
        // Two lines at width 179 are not positioned while two lines at width 180 are; one line at
        // width 400 is not positioned.
        QTest::newRow("179 wide, two lines") << 179.0 << 2 << false;
        QTest::newRow("180 wide, two lines") << 180.0 << 2 << true;
        QTest::newRow("400 wide, one line") << 400.0 << 1 << false;
    }

    void autoPin()
    {
        QFETCH(double, width);
        QFETCH(int, sourceLines);
        QFETCH(bool, positioned);
        settings().setBoolean(SettingsKeys::autoPinResultAfterTranslation, true);
        const QRectF selection(100, 200, width, 60);
        wf().setLastSelectionRect(selection);
        wf().setSourceText(u"text"_s);
        wf().setSourceSegments(lines(sourceLines));
        wf().setPrefersLightResultText(true);
        wf().handleTranslationSuccess(u"译文"_s);

        // The second member of lastFrameRequest records whether the result frame was requested as
        // positioned.
        QCOMPARE(m_fakes->result.lastFrameRequest.second, positioned);
        QCOMPARE(m_fakes->pinned.snapshots.size(), 1);
        const PinnedTranslationSnapshot snapshot = m_fakes->pinned.snapshots.first();
        // The pinned frame equals the fake's default frame for this selection, source text and
        // positioned flag.
        QCOMPARE(snapshot.frame, m_fakes->result.defaultResultFrame(selection, u"text"_s, positioned));
        QVERIFY(snapshot.startsWithTranslation);
        QVERIFY(!snapshot.isExpanded);
        QVERIFY(snapshot.prefersLightText);
        QCOMPARE(snapshot.translatedText, u"译文"_s);
        // Auto-pinning dismisses the result overlay and force-dismisses the selection overlay,
        // once each.
        QCOMPARE(m_fakes->result.dismissCount, 1);
        QCOMPARE(m_fakes->selection.forceDismissCount, 1);
    }

    void autoPinNeedsSettingAndSelection()
    {
        wf().setSourceText(u"text"_s);
        wf().setLastSelectionRect(QRectF(0, 0, 300, 50));
        wf().handleTranslationSuccess(u"译文"_s); // setting absent
        settings().setBoolean(SettingsKeys::autoPinResultAfterTranslation, true);
        wf().setLastSelectionRect(std::nullopt);
        wf().handleTranslationSuccess(u"译文"_s);
        // Neither the absent setting nor the missing selection rect leads to a pin, so both
        // conditions are required.
        QVERIFY(m_fakes->pinned.snapshots.isEmpty());
        QCOMPARE(m_fakes->result.dismissCount, 0);
    }

    void manualPin()
    {
        wf().setSourceText(u"src"_s);
        wf().setSourceSegments(lines(2));
        wf().handleSegmentTranslationSuccess(lines(2));
        // The frame passed in is used unchanged. The snapshot carries the current source and
        // translated segments.
        const QRectF enlarged(10, 20, 460, 230.4);
        wf().pinCurrentResult(enlarged, false, true);
        QCOMPARE(m_fakes->pinned.snapshots.size(), 1);
        const PinnedTranslationSnapshot snapshot = m_fakes->pinned.snapshots.first();
        QCOMPARE(snapshot.frame, enlarged);
        QVERIFY(!snapshot.startsWithTranslation);
        QVERIFY(!snapshot.isExpanded);
        QCOMPARE(snapshot.sourceSegments, wf().sourceSegments());
        QCOMPARE(snapshot.translatedSegments, wf().translatedSegments());
        QCOMPARE(m_fakes->result.dismissCount, 1);
    }

    void blankTranslationIsNotPinned()
    {
        // Whitespace-only translated text counts as blank: nothing is pinned and the result
        // overlay stays open.
        wf().setTranslatedText(u" \n "_s);
        wf().pinCurrentResult(QRectF(0, 0, 100, 40), true, false);
        QVERIFY(m_fakes->pinned.snapshots.isEmpty());
        QCOMPARE(m_fakes->result.dismissCount, 0);
    }

    void dismissClosesBothOverlays()
    {
        wf().dismissTransientOverlays();
        QCOMPARE(m_fakes->selection.forceDismissCount, 1);
        QCOMPARE(m_fakes->result.dismissCount, 1);
    }

    void providerMarksAndSwitchability()
    {
        wf().markActiveResultProvider(TranslationProvider::deepseek);
        QCOMPARE(wf().activeResultProvider(), TranslationProvider::deepseek);
        wf().beginProviderSwitch(TranslationProvider::apple);
        QCOMPARE(wf().providerSwitchInFlight(), std::optional(TranslationProvider::apple));
        // Switching providers needs source text with some non-whitespace content.
        wf().setSourceText(u" \n\t"_s);
        QVERIFY(!wf().canSwitchResultProvider());
        wf().setSourceText(u"x"_s);
        QVERIFY(wf().canSwitchResultProvider());
    }
};

QTEST_GUILESS_MAIN(tst_ResultsHandlers)
#include "tst_results_handlers.moc"
