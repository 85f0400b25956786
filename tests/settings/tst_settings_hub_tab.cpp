#include "settings/SettingsHubTab.h"
#include "settings/SettingsStore.h"
#include "platform/Symbols.h"

#include <QSignalSpy>
#include <QTemporaryDir>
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
        const QStringList symbols{SettingsHubTabs::systemImage(tabs[0]), SettingsHubTabs::systemImage(tabs[1]),
                                  SettingsHubTabs::systemImage(tabs[2])};
        QCOMPARE(symbols, (QStringList{u"wand.and.stars"_s, u"slider.horizontal.3"_s,
                                       u"square.and.arrow.down.on.square"_s}));
        for (const QString &symbol : symbols)
            QVERIFY(Symbols::has(symbol));
    }

    void storedValueSelectsAPage_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<SettingsHubTab>("tab");
        QTest::newRow("absent") << QVariant() << SettingsHubTab::preferences;
        QTest::newRow("gettingStarted") << QVariant(u"gettingStarted"_s) << SettingsHubTab::gettingStarted;
        QTest::newRow("preferences") << QVariant(u"preferences"_s) << SettingsHubTab::preferences;
        QTest::newRow("resources") << QVariant(u"resources"_s) << SettingsHubTab::resources;
        QTest::newRow("other case") << QVariant(u"Resources"_s) << SettingsHubTab::preferences;
        QTest::newRow("empty") << QVariant(u""_s) << SettingsHubTab::preferences;
        QTest::newRow("spaces around") << QVariant(u" resources"_s) << SettingsHubTab::preferences;
        QTest::newRow("number") << QVariant(42) << SettingsHubTab::preferences;
    }
    void storedValueSelectsAPage()
    {
        QFETCH(QVariant, stored);
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(u"s.conf"_s));
        if (stored.typeId() == QMetaType::Int)
            store.setInteger(SettingsKeys::settingsHubTab, stored.toInt());
        else if (stored.isValid())
            store.setString(SettingsKeys::settingsHubTab, stored.toString());
        const std::optional<QString> before = store.string(SettingsKeys::settingsHubTab);
        QSignalSpy writes(&store, &SettingsStore::changed);
        QTEST(store.settingsHubTab(), "tab");
        // Reading never writes a fallback.
        QCOMPARE(writes.count(), 0);
        QCOMPARE(store.string(SettingsKeys::settingsHubTab), before);
    }
};

QTEST_GUILESS_MAIN(TestSettingsHubTab)
#include "tst_settings_hub_tab.moc"
