/*
 * Checks the five overlay dim levels, one by one: each level's stored number, its label and its
 * two veil opacities. It also checks that a stored setting that is absent, out of range or not a
 * number falls back to the raw-3 values for both overlays.
 */
#include "core/OverlayDimLevel.h"
#include "settings_store/SettingsStore.h"

#include "support/TemporarySettingsStore.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDimLevels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table()
    {
        struct Row {
            int raw;
            QString label;
            double capture, result;
        };
        // One row per level, in the order DimLevels::allCases yields them; the loop pairs rows
        // with levels by position, so the two orders must match.
        const Row rows[] = {{1, u"浅"_s, 0.14, 0.08},
                            {2, u"较浅"_s, 0.20, 0.12},
                            {3, u"标准"_s, 0.25, 0.14},
                            {4, u"较深"_s, 0.31, 0.18},
                            {5, u"深"_s, 0.38, 0.22}};
        int i = 0;
        for (OverlayDimLevel level : DimLevels::allCases) {
            const Row &row = rows[i++];
            QCOMPARE(DimLevels::rawValue(level), row.raw);
            QCOMPARE(DimLevels::fromRawValue(row.raw), std::optional(level));
            QCOMPARE(DimLevels::label(level), row.label);
            QCOMPARE(DimLevels::captureOpacity(level), row.capture);
            QCOMPARE(DimLevels::resultOpacity(level), row.result);
            // Each level's result opacity stays below its capture opacity, e.g. 0.14 < 0.25 for
            // raw 3.
            QVERIFY(DimLevels::resultOpacity(level) < DimLevels::captureOpacity(level));
        }
        // allCases yields exactly five levels, one per row.
        QCOMPARE(i, 5);
    }

    // Both overlays read the stored level at the moment they paint.
    void storedValueAsBothOverlaysRead_data()
    {
        QTest::addColumn<QString>("stored"); // empty: absent
        QTest::addColumn<double>("capture");
        QTest::addColumn<double>("result");
        // Every row other than 1 to 5 expects 0.25 and 0.14, the raw-3 values, so absent,
        // out-of-range and non-numeric values all fall back alike.
        QTest::newRow("absent") << QString() << 0.25 << 0.14;
        QTest::newRow("1") << u"1"_s << 0.14 << 0.08;
        QTest::newRow("5") << u"5"_s << 0.38 << 0.22;
        QTest::newRow("0") << u"0"_s << 0.25 << 0.14;
        QTest::newRow("6") << u"6"_s << 0.25 << 0.14;
        QTest::newRow("9") << u"9"_s << 0.25 << 0.14;
        QTest::newRow("-1") << u"-1"_s << 0.25 << 0.14;
        QTest::newRow("abc") << u"abc"_s << 0.25 << 0.14;
    }
    void storedValueAsBothOverlaysRead()
    {
        QFETCH(QString, stored);
        QFETCH(double, capture);
        QFETCH(double, result);
        // The value is written as a string so that non-numbers such as abc can be stored; the
        // empty case removes the key instead.
        TemporarySettingsStore settings;
        if (stored.isEmpty())
            settings.remove(SettingsKeys::overlayDimLevel);
        else
            settings.setString(SettingsKeys::overlayDimLevel, stored);
        // The capture overlay reads through SettingReader::direct and the result overlay through
        // SettingReader::bound; both must give the same fallback.
        QCOMPARE(DimLevels::captureOpacity(settings.overlayDimLevel(SettingReader::direct)), capture);
        QCOMPARE(DimLevels::resultOpacity(settings.overlayDimLevel(SettingReader::bound)), result);
    }
};

QTEST_GUILESS_MAIN(TestDimLevels)
#include "tst_dimlevels.moc"
