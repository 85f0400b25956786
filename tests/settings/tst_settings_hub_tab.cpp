/*
 * Checks that allCases<SettingsHubTab> yields three tabs in sidebar order. Each tab's raw value,
 * title and symbol name must follow that order. Every symbol name must also pass Symbols::has.
 * Runs without a GUI.
 */
#include "core/SettingsHubTab.h"
#include "platform/Symbols.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSettingsHubTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void casesInSidebarOrder()
    {
        const auto tabs = allCases<SettingsHubTab>();
        QCOMPARE(tabs.size(), std::size_t(3));
        const QStringList raws{rawValue(tabs[0]), rawValue(tabs[1]), rawValue(tabs[2])};
        QCOMPARE(raws, (QStringList{u"gettingStarted"_s, u"preferences"_s, u"resources"_s}));
        const QStringList titles{SettingsHubTabs::title(tabs[0]), SettingsHubTabs::title(tabs[1]),
                                 SettingsHubTabs::title(tabs[2])};
        QCOMPARE(titles, (QStringList{u"开始使用"_s, u"偏好设置"_s, u"翻译资源"_s}));
        const QStringList symbols{SettingsHubTabs::systemImage(tabs[0]),
                                  SettingsHubTabs::systemImage(tabs[1]),
                                  SettingsHubTabs::systemImage(tabs[2])};
        QCOMPARE(symbols,
                 (QStringList{u"wand.and.stars"_s, u"slider.horizontal.3"_s,
                              u"square.and.arrow.down.on.square"_s}));
        // A name that Symbols::has rejects fails the test even when the order is right.
        for (const QString &symbol : symbols)
            QVERIFY(Symbols::has(symbol));
    }
};

QTEST_GUILESS_MAIN(TestSettingsHubTab)
#include "tst_settings_hub_tab.moc"
