/*
 * Checks the shell widgets against fixtures that all tests share: one settings store, a fake
 * hotkey registrar, fake permissions and a fake local engine, plus managers built once in
 * initTestCase and handed to views through services(). init clears the first-run flag and the
 * stored hub tab and restores screen capture, so each test starts from an unfinished setup. Views
 * record the commands they trigger instead of running them, and the tests compare those
 * recordings, the visible texts and the stored hub key. Because the fixtures outlive each test, a
 * test that changes a fake sets it back or relies on init.
 */
#include "app/AppReopenDelegate.h"
#include "app/ContentView.h"
#include "app/LaunchGuideView.h"
#include "app/SettingsWindowController.h"
#include "online/DeepSeekTranslator.h"
#include "services/HotkeyManager.h"
#include "services/LaunchAtLoginManager.h"
#include "settings/SettingsHubView.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "workflow/TranslationResourceChecker.h"

#include "support/FakeHotkeyRegistrar.h"
#include "support/FakeLocalEngine.h"
#include "support/Fakes.h"
#include "support/ManualClock.h"
#include "support/RecordedShellActions.h"
#include "support/TemporarySettingsStore.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Lists menu entries as text, with each separator as "--", so order and grouping compare as a
// single list.
QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? u"--"_s : action->text());
    return texts;
}

} // namespace

// The tray menu, the launch guide, the settings hub and its window, and the reopen
// handler, driven in process with recording commands.
class TestShellViews : public QObject
{
    Q_OBJECT
private:
    // Shared by the managers and every view; init removes the only keys the tests need absent.
    TemporarySettingsStore m_store;
    FakeHotkeyRegistrar m_registrar;
    FakePermissions m_permissions;
    // Its languageStatus decides what a checker refresh reports, as guideRowsAndButtons shows.
    FakeLocalEngine m_engine;
    QTemporaryDir m_dir;
    // Members declared earlier are destroyed later, so each object built in initTestCase goes
    // before the store, fakes, keychain and clock it refers to.
    std::unique_ptr<HotkeyManager> m_hotkeys;
    std::unique_ptr<TranslationResourceChecker> m_checker;
    std::unique_ptr<LaunchAtLoginManager> m_launchAtLogin;
    KeychainSecretStore m_keychain{DeepSeekKeyStore::service};
    ManualClock m_clock;
    std::unique_ptr<DeepSeekKeyStore> m_keys;
    std::unique_ptr<DeepSeekTranslator> m_deepSeek;

    SettingsStore &store() { return m_store; }
    // Passes the shared managers and fakes in the order SettingsPageServices takes them; it is
    // usable only after initTestCase.
    SettingsPageServices services()
    {
        return {*m_hotkeys, *m_checker,    *m_launchAtLogin, store(),
                *m_keys,    m_permissions, m_engine,         *m_deepSeek};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The key store and translator come first, then the managers built on the store and the
        // fakes.
        m_keys = std::make_unique<DeepSeekKeyStore>(m_keychain, store(), m_clock);
        m_deepSeek = std::make_unique<DeepSeekTranslator>(m_clock);
        m_hotkeys = std::make_unique<HotkeyManager>(m_registrar, store());
        m_checker = std::make_unique<TranslationResourceChecker>(m_engine, store());
        m_launchAtLogin =
            std::make_unique<LaunchAtLoginManager>(m_dir.filePath(u"quorvane.desktop"_s), u"/x"_s);
    }
    void init()
    {
        // Without the first-run flag every view sees an unfinished setup; without the hub tab the
        // hub falls to its default page.
        store().remove(SettingsKeys::hasCompletedFirstRun);
        store().remove(SettingsKeys::settingsHubTab);
        // Set back here because menuTagsFollowTheirSources turns it off mid-test.
        m_permissions.screenCapture = true;
    }

    void menuItemsInOrder()
    {
        RecordedShellActions recorded;
        ContentView content(*m_hotkeys, store(), m_permissions, recorded.actions());
        // The two separators split the header (name, setup status, shortcut tag, permission tag)
        // from the three commands and the closing hint.
        QCOMPARE(actionTexts(content.menu()),
                 (QStringList{u"Quorvane"_s, u"先完成一次首次设置。"_s, u"Ctrl+Alt+2"_s, u"已授权"_s, u"--"_s,
                              u"开始框选翻译"_s, u"打开设置"_s, u"退出"_s, u"--"_s,
                              u"点击词块可在原文和译文之间切换，点灰色区域或按 Esc 关闭。"_s}));
        // Only the three commands are enabled; every other entry is read-only text, and a failure
        // names the entry by its text.
        for (const QAction *action : content.menu()->actions()) {
            const bool command = action == content.startAction() || action == content.settingsAction()
                || action == content.quitAction();
            if (!action->isSeparator())
                QVERIFY2(action->isEnabled() == command, qPrintable(action->text()));
        }
    }

    void menuCommands_data()
    {
        // A null QVariant row leaves the key as init removed it.
        QTest::addColumn<QVariant>("completed"); // invalid: absent
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("settingsCall");
        // Absent and false both keep the setup wording and open settings on getting started; only
        // true changes both.
        QTest::newRow("nothing stored")
            << QVariant() << u"先完成一次首次设置。"_s << u"settings:gettingStarted"_s;
        QTest::newRow("setup open") << QVariant(false) << u"先完成一次首次设置。"_s
                                    << u"settings:gettingStarted"_s;
        QTest::newRow("setup done") << QVariant(true) << u"按快捷键直接框选翻译。"_s
                                    << u"settings:preferences"_s;
    }
    void menuCommands()
    {
        QFETCH(QVariant, completed);
        RecordedShellActions recorded;
        ContentView content(*m_hotkeys, store(), m_permissions, recorded.actions());
        // Written while the menu exists: the status line follows.
        if (completed.isValid())
            store().setBoolean(SettingsKeys::hasCompletedFirstRun, completed.toBool());
        QTEST(content.statusAction()->text(), "status");
        // Triggered in this order, so the recording must show start, the settings call with its
        // page, then quit.
        content.startAction()->trigger();
        content.settingsAction()->trigger();
        content.quitAction()->trigger();
        QFETCH(QString, settingsCall);
        QCOMPARE(recorded.calls, (QStringList{u"start"_s, settingsCall, u"quit"_s}));
    }

    void menuTagsFollowTheirSources()
    {
        RecordedShellActions recorded;
        ContentView content(*m_hotkeys, store(), m_permissions, recorded.actions());
        // The permission is read again on each appearance, not before.
        m_permissions.screenCapture = false;
        // The fake has already changed, yet the tag still shows the value read when the menu was
        // built.
        QCOMPARE(content.permissionTagAction()->text(), u"已授权"_s);
        Q_EMIT content.menu()->aboutToShow();
        QCOMPARE(content.permissionTagAction()->text(), u"未授权"_s);
        m_permissions.screenCapture = true;
        content.refreshPermission();
        QCOMPARE(content.permissionTagAction()->text(), u"已授权"_s);

        // A newly saved shortcut shows once the manager publishes its registration.
        store().setString(SettingsKeys::hotkeyDisplay, u"Ctrl+Shift+T"_s);
        m_hotkeys->registerSavedHotkey();
        QCOMPARE(content.shortcutTagAction()->text(), u"Ctrl+Shift+T"_s);
        // With the key removed, registering again brings back the Ctrl+Alt+2 tag.
        store().remove(SettingsKeys::hotkeyDisplay);
        m_hotkeys->registerSavedHotkey();
        QCOMPARE(content.shortcutTagAction()->text(), u"Ctrl+Alt+2"_s);
    }

    void guideRowsAndButtons()
    {
        RecordedShellActions recorded;
        m_registrar.refuse = false;
        m_hotkeys->registerSavedHotkey();
        // The registrar accepts first, so the guide starts with a registered shortcut; false
        // builds it without a tray.
        LaunchGuideView guide(*m_hotkeys, *m_checker, recorded.actions(), false);
        QCOMPARE(guide.windowTitle(), u"开始使用"_s);
        QCOMPARE(guide.objectName(), u"launch-guide"_s);
        // reopenCountsOnlyItsWindows counts a window by this same object name.
        QCOMPARE(guide.windowRole(), u"launch-guide"_s);
        // A fixed size, as wide as drawn and at least as tall; taller where the texts need it.
        QCOMPARE(guide.width(), 520);
        QVERIFY(guide.height() >= 360);
        // Equal minimum and maximum sizes keep the user from resizing it.
        QCOMPARE(guide.minimumSize(), guide.maximumSize());
        QCOMPARE(guide.shortcutValue()->text(), u"已注册 Ctrl+Alt+2"_s);
        // Before any check, the row shows exactly the label the checker holds.
        QCOMPARE(guide.englishToChineseValue()->text(), m_checker->englishToChineseStatus());

        // A refused registration rewrites the row at once; the registrar is then set to accept
        // again for the rest of the test.
        m_registrar.refuse = true;
        m_hotkeys->registerSavedHotkey();
        QCOMPARE(guide.shortcutValue()->text(), u"Ctrl+Alt+2 注册失败"_s);
        m_registrar.refuse = false;
        m_hotkeys->registerSavedHotkey();

        // Appearing starts a check; the rows show its answer.
        m_engine.languageStatus = LocalTranslation::LanguageStatus::supported;
        guide.show();
        // Up to ten seconds for the asynchronous check; both rows then read the supported wording.
        QTRY_COMPARE_WITH_TIMEOUT(guide.englishToChineseValue()->text(), u"可用，需先准备"_s, 10000);
        QCOMPARE(guide.chineseToEnglishValue()->text(), u"可用，需先准备"_s);

        QStringList texts;
        // Buttons come in child order: three commands, then the dismiss button.
        for (const QPushButton *button : guide.findChildren<QPushButton *>())
            texts.append(button->text());
        QCOMPARE(texts, (QStringList{u"开始翻译"_s, u"打开初始设置"_s, u"打开偏好设置"_s, u"我知道了"_s}));
        // Every button except dismiss is clicked, each records one call, and none of them hides
        // the guide.
        for (QPushButton *button : guide.findChildren<QPushButton *>()) {
            if (button != guide.dismissButton())
                button->click();
        }
        QCOMPARE(recorded.calls,
                 (QStringList{u"start"_s, u"settings:gettingStarted"_s, u"settings:preferences"_s}));
        QVERIFY(guide.isVisible());

        // Return presses "我知道了" wherever the focus is.
        guide.activateWindow();
        QTest::keyClick(&guide, Qt::Key_Return);
        QTRY_VERIFY(!guide.isVisible());
        // Set back to installed, the value the remaining tests find.
        m_engine.languageStatus = LocalTranslation::LanguageStatus::installed;
    }

    // The guide says where the application lives: in the tray, or, with none (the case in
    // which it opens at start), in the background, quit from the desktop's menu or the
    // command line.
    void guideSaysWhereTheApplicationLives_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("intro");
        QTest::newRow("tray") << true << u"应用会常驻在系统托盘中，通过快捷键即可随时开始框选翻译。"_s;
        QTest::newRow("no tray")
            << false
            << u"应用会在后台常驻，通过快捷键即可随时开始框选翻译；在应用菜单中或用 quorvane --quit 退出。"_s;
    }
    void guideSaysWhereTheApplicationLives()
    {
        QFETCH(bool, tray);
        QFETCH(QString, intro);
        RecordedShellActions recorded;
        LaunchGuideView guide(*m_hotkeys, *m_checker, recorded.actions(), tray);
        QStringList texts;
        // As read: what keeps a command on one line is a space or nothing.
        for (const QLabel *label : guide.findChildren<QLabel *>())
            texts.append(QString(label->text()).remove(QChar(0x2060)).replace(QChar(0xa0), u' '));
        QVERIFY2(texts.contains(intro), qPrintable(texts.join(u" | "_s)));
        // Exactly one label mentions the tray when there is one, and none when there is not.
        QCOMPARE(texts.filter(u"托盘"_s).size(), tray ? 1 : 0);
    }

    void hubFollowsTheKey_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<SettingsHubTab>("tab");
        // Only an exact lowercase raw value selects a page: "Resources", empty text and an integer
        // all fall back to preferences.
        QTest::newRow("absent") << QVariant() << SettingsHubTab::preferences;
        QTest::newRow("gettingStarted") << QVariant(u"gettingStarted"_s) << SettingsHubTab::gettingStarted;
        QTest::newRow("resources") << QVariant(u"resources"_s) << SettingsHubTab::resources;
        QTest::newRow("Resources") << QVariant(u"Resources"_s) << SettingsHubTab::preferences;
        QTest::newRow("empty") << QVariant(u""_s) << SettingsHubTab::preferences;
        QTest::newRow("42") << QVariant(42) << SettingsHubTab::preferences;
    }
    void hubFollowsTheKey()
    {
        QFETCH(QVariant, stored);
        QFETCH(SettingsHubTab, tab);
        // An integer is written with setInteger, so the key holds a non-string value.
        if (stored.typeId() == QMetaType::Int)
            store().setInteger(SettingsKeys::settingsHubTab, stored.toInt());
        else if (stored.isValid())
            store().setString(SettingsKeys::settingsHubTab, stored.toString());
        // Kept so the test can show that opening the hub reads the key and never rewrites it, even
        // for a value it ignores.
        const std::optional<QString> before = store().string(SettingsKeys::settingsHubTab);

        SettingsHubView hub(services(), store());
        QCOMPARE(hub.currentPageTab(), tab);
        // The sidebar row and the page class both index by the tab's integer value: 0 getting
        // started, 1 preferences, 2 resources.
        QCOMPARE(hub.sidebar()->currentRow(), int(tab));
        static const char *const pageClasses[] = {"FirstRunView", "SettingsView",
                                                  "TranslationResourceDownloadView"};
        QCOMPARE(hub.currentPage()->metaObject()->className(), pageClasses[int(tab)]);
        QCOMPARE(store().string(SettingsKeys::settingsHubTab), before);
        // The hub is at least 880 by 620.
        QVERIFY(hub.minimumWidth() >= 880 && hub.minimumHeight() >= 620);

        QStringList rows;
        for (int i = 0; i < hub.sidebar()->count(); ++i)
            rows.append(hub.sidebar()->item(i)->text());
        QCOMPARE(rows, (QStringList{u"开始使用"_s, u"偏好设置"_s, u"翻译资源"_s}));

        // A click on a row stores its page.
        hub.sidebar()->setCurrentRow(int(SettingsHubTab::resources));
        QCOMPARE(store().string(SettingsKeys::settingsHubTab), u"resources"_s);
        QCOMPARE(hub.currentPageTab(), SettingsHubTab::resources);
        // An emptied selection stores the preferences page.
        hub.sidebar()->clearSelection();
        // Clearing the selection does not leave the hub without a page: it stores preferences and
        // selects that row again.
        QCOMPARE(store().string(SettingsKeys::settingsHubTab), u"preferences"_s);
        QCOMPARE(hub.currentPageTab(), SettingsHubTab::preferences);
        QCOMPARE(hub.sidebar()->currentRow(), int(SettingsHubTab::preferences));
    }

    // A page that changes the key from its own handler is switched away from after the
    // handler has returned, not under it.
    void pageReplacedFromItsOwnHandler()
    {
        store().setString(SettingsKeys::settingsHubTab, u"preferences"_s);
        SettingsHubView hub(services(), store());
        // Held through QPointer so the page's deletion can be seen later.
        QPointer<QWidget> page = hub.currentPage();
        // Parented to the page, so it goes away with the page.
        auto *button = new QPushButton(page);
        bool handlerFinished = false;
        connect(button, &QPushButton::clicked, page, [&] {
            store().setString(SettingsKeys::settingsHubTab, u"resources"_s);
            // Still alive here: it is the page running this handler.
            QVERIFY(page);
            button->setText(u"done"_s);
            handlerFinished = true;
        });
        button->click();
        QVERIFY(handlerFinished);
        QCOMPARE(hub.currentPageTab(), SettingsHubTab::resources);
        // The tab switched at once, but the old page is deleted later, within this QTRY wait.
        QTRY_VERIFY(!page);
    }

    void windowIsBuiltOnceAndSwitchesPage()
    {
        // No window exists until the first show.
        SettingsWindowController controller(services(), store());
        QCOMPARE(controller.window(), nullptr);
        controller.show(SettingsHubTab::preferences);
        QWidget *window = controller.window();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u"设置"_s);
        // The first show gives 980 by 660.
        QCOMPARE(window->size(), QSize(980, 660));
        QVERIFY(window->isVisible());
        QCOMPARE(controller.hub()->currentPageTab(), SettingsHubTab::preferences);

        // Moved by the user, closed, shown again on another page: the same window where it was.
        window->move(window->pos() + QPoint(37, 21));
        // The window is moved first, so a rebuilt window at its default place would fail the
        // position check below.
        const QPoint where = window->pos();
        window->close();
        QVERIFY(!window->isVisible());
        controller.show(SettingsHubTab::gettingStarted);
        QCOMPARE(controller.window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->pos(), where);
        // Showing on a page also stores that page as the hub's key.
        QCOMPARE(store().string(SettingsKeys::settingsHubTab), u"gettingStarted"_s);
        QCOMPARE(controller.hub()->currentPageTab(), SettingsHubTab::gettingStarted);

        // While open, another page switches the open window.
        SettingsHubView *hub = controller.hub();
        controller.show(SettingsHubTab::resources);
        // The same hub object: switching pages reuses it.
        QCOMPARE(controller.hub(), hub);
        QCOMPARE(hub->currentPageTab(), SettingsHubTab::resources);
    }

    void reopenCountsOnlyItsWindows()
    {
        RecordedShellActions recorded;
        AppReopenDelegate delegate(recorded.actions(), store());
        // With the first-run flag absent, launching opens getting started; once the flag is true,
        // launching opens nothing.
        delegate.applicationDidFinishLaunching();
        QCOMPARE(recorded.calls, QStringList{u"settings:gettingStarted"_s});
        store().setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        recorded.calls.clear();
        delegate.applicationDidFinishLaunching();
        QCOMPARE(recorded.calls, QStringList());

        QWidget settings;
        QWidget card; // a pinned card or overlay: not a window that counts
        card.show();
        // The card is a shown top-level widget but is not counted, so a reopen with no counted
        // window opens preferences.
        QVERIFY(!AppReopenDelegate::hasVisibleWindows(&settings));
        QVERIFY(delegate.applicationShouldHandleReopen(AppReopenDelegate::hasVisibleWindows(&settings)));
        QCOMPARE(recorded.calls, QStringList{u"settings:preferences"_s});

        settings.show();
        QVERIFY(AppReopenDelegate::hasVisibleWindows(&settings));
        settings.hide();
        QWidget guide;
        guide.setObjectName(u"launch-guide"_s);
        guide.show();
        // The guide counts by its launch-guide object name, without being the settings window.
        QVERIFY(AppReopenDelegate::hasVisibleWindows(&settings));
        guide.hide();
        QMessageBox alert;
        alert.show();
        // A shown message box counts as well.
        QVERIFY(AppReopenDelegate::hasVisibleWindows(&settings));
        recorded.calls.clear();
        // With a window visible, a reopen opens nothing.
        QVERIFY(delegate.applicationShouldHandleReopen(true));
        QCOMPARE(recorded.calls, QStringList());
    }
};

QTEST_MAIN(TestShellViews)
#include "tst_shell_views.moc"
