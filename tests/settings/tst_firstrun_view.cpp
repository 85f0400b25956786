// The getting-started page against fakes: its groups and texts, the completion rule, the
// screen-capture watch (with a short pause between passes) and the permission buttons.
#include "services/HotkeyManager.h"
#include "settings/FirstRunView.h"
#include "settings_store/SettingsStore.h"
#include "workflow/TranslationResourceChecker.h"

#include "support/FakeHotkeyRegistrar.h"
#include "support/FakeLocalEngine.h"
#include "support/Fakes.h"
#include "support/TemporarySettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Shown under a permission status that reads as not granted while no watch runs: for screen
// recording at start and after a watch runs out, and for accessibility after an activation.
const QString recoveryHint =
    u"如果刚刚完成授权，请点击“刷新授权状态”；App 会持续确认，不需要反复退出再打开。"_s;
// Replaces the screen-recording hint while a watch runs, as after the request button.
const QString checkingHint = u"正在确认授权状态，最多等待 8 秒。"_s;

// findChild searches every level beneath the page. A missing name stops the whole run through
// qFatal instead of returning null, so callers dereference the result without checks, and a
// renamed object shows up by its name in the message.
template<typename T> T *child(const QWidget &page, const QString &name)
{
    T *found = page.findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

QString text(const QWidget &page, const QString &label)
{
    return child<QLabel>(page, label)->text();
}

// The click goes through the button's mouse handling at its centre, so whatever the page connected
// to it has run by the time this returns.
void click(const QWidget &page, const QString &button)
{
    QTest::mouseClick(child<QPushButton>(page, button), Qt::LeftButton);
}

// Emits the application's state signal directly rather than activating a real window. The page's
// return-to-app handling therefore runs synchronously, without a window manager.
void activateApplication()
{
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

} // namespace

// Every page is built through makePage from the fixture's shared fakes, which init resets before
// each test.
class TestFirstRunView : public QObject
{
    Q_OBJECT

private:
    // init removes every key the page reads or writes, so each test starts with them absent rather
    // than false.
    TemporarySettingsStore m_settings;
    // The checker lives for the whole run: a check a page starts may end after the page.
    FakeLocalEngine m_engine;
    // Members are initialised in declaration order, so the checker must stay below the engine and
    // the settings it binds to.
    TranslationResourceChecker m_checker{m_engine, m_settings};
    FakeHotkeyRegistrar m_registrar;
    // Recreated in init after refuse is cleared, so each test's manager reads the cleared
    // settings. cleanup destroys it after the test's page is gone.
    std::unique_ptr<HotkeyManager> m_manager;
    FakePermissions m_permissions;

    // nullopt means the key was never written, which the tests keep apart from a stored false.
    std::optional<bool> completed() const { return m_settings.boolean(SettingsKeys::hasCompletedFirstRun); }

    // The 20 ms default keeps the eight passes of a watch short. Tests that change the fake
    // between passes pass 50 ms so reads can be counted first.
    std::unique_ptr<FirstRunView> makePage(std::chrono::milliseconds interval = 20ms)
    {
        FirstRunView::Seams seams;
        seams.watchInterval = interval;
        return std::make_unique<FirstRunView>(*m_manager, m_checker, m_settings, m_permissions, seams);
    }

private Q_SLOTS:
    void init()
    {
        SettingsStore &settings = m_settings;
        for (const QString &key :
             {SettingsKeys::hasCompletedFirstRun, SettingsKeys::checksTranslationResourcesOnLaunch,
              SettingsKeys::hotkeyKeyCode, SettingsKeys::hotkeyModifiers, SettingsKeys::hotkeyDisplay})
            settings.remove(key);
        m_registrar.refuse = false;
        m_manager = std::make_unique<HotkeyManager>(m_registrar, m_settings);
        // Assigning a fresh FakePermissions zeroes the read and request counters and restores the
        // default grants. By default, screen capture is granted, as requestWhileGranted relies on.
        m_permissions = FakePermissions();
    }

    // The checker outlives every page, so a check started by this test's page has to finish here.
    // Otherwise it could finish during the next test.
    void cleanup()
    {
        // A check started by the last page ends before the next test begins.
        QTRY_VERIFY(!m_checker.isChecking());
        m_manager.reset();
    }

    void pageShowsItsGroupsAndTexts()
    {
        m_permissions.screenCapture = false;
        m_permissions.accessibility = true;
        auto page = makePage();
        page->show();

        QCOMPARE(text(*page, u"title"_s), u"首次设置"_s);
        QCOMPARE(text(*page, u"intro"_s), u"完成下面几项设置后，就可以直接通过快捷键开始框选翻译。"_s);
        QStringList titles;
        // Only group boxes placed directly on the page count, in child order, so the list checks
        // both the numbering and the order of the four groups.
        for (const QGroupBox *box : page->findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly))
            titles.append(box->title());
        QCOMPARE(titles,
                 (QStringList{u"1. 选择快捷键"_s, u"2. 屏幕录制"_s, u"3. 辅助功能"_s, u"4. 翻译资源"_s}));
        QCOMPARE(page->width(), 520);

        QCOMPARE(text(*page, u"screenRecordingDescription"_s),
                 u"框选翻译需要读取屏幕内容，这里需要开启权限。"_s);
        QCOMPARE(text(*page, u"screenRecordingStatus"_s), u"当前状态：未授权"_s);
        QCOMPARE(text(*page, u"screenRecordingHint"_s), recoveryHint);
        QCOMPARE(child<QPushButton>(*page, u"screenRecordingActionButton"_s)->text(), u"开启屏幕录制权限"_s);
        QCOMPARE(child<QPushButton>(*page, u"openSystemSettingsButton"_s)->text(), u"打开系统设置"_s);
        QCOMPARE(child<QPushButton>(*page, u"refreshPermissionButton"_s)->text(), u"刷新授权状态"_s);

        QCOMPARE(text(*page, u"accessibilityDescription"_s),
                 u"如果后续需要扩展更多全局交互，这里会用到辅助功能权限。"_s);
        QCOMPARE(text(*page, u"accessibilityStatus"_s), u"当前状态：已授权"_s);
        QVERIFY(child<QLabel>(*page, u"accessibilityHint"_s)->isHidden());
        QCOMPARE(child<QPushButton>(*page, u"accessibilityActionButton"_s)->text(), u"开启辅助功能权限"_s);

        // The resources group: the toggle shows on while the key is absent and writes
        // nothing until the user changes it; the rows follow the check the page started.
        auto *toggle = child<QCheckBox>(*page, u"checksResourcesOnLaunchToggle"_s);
        QCOMPARE(toggle->text(), u"启动时检查翻译资源"_s);
        QVERIFY(toggle->isChecked());
        QVERIFY(!m_settings.contains(SettingsKeys::checksTranslationResourcesOnLaunch));
        // The page starts a resource check when shown, and the fake engine's result arrives later,
        // hence the wait.
        QTRY_COMPARE(text(*page, u"englishToChineseStatus"_s), u"已准备"_s);
        QCOMPARE(text(*page, u"chineseToEnglishStatus"_s), u"已准备"_s);
        // Once the check ends, the last-checked label no longer shows the never-checked text.
        QVERIFY(text(*page, u"lastCheckedLabel"_s) != u"还没有检查过"_s);
        QCOMPARE(child<QPushButton>(*page, u"checkResourcesButton"_s)->text(), u"检查翻译资源"_s);
        QCOMPARE(text(*page, u"resourcesNote"_s),
                 u"本机翻译需要这台电脑上的翻译服务和它的模型，可以在“翻译资源”里提前准备。"_s);
        // On its box: the row is wider than the box and its text.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(6, toggle->height() / 2));
        // The first user change writes false, where before this the key was absent.
        QCOMPARE(m_settings.boolean(SettingsKeys::checksTranslationResourcesOnLaunch), false);
    }

    // The rule these rows show: setup completes when the shortcut is registered and screen capture
    // is granted. Accessibility is not needed, as the first row completes with it off.
    void completion_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("screenCapture");
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<bool>("expected");
        QTest::newRow("registered and granted") << true << true << false << true;
        QTest::newRow("shortcut held by another client") << false << true << true << false;
        QTest::newRow("screen capture missing") << true << false << true << false;
    }

    void completion()
    {
        QFETCH(bool, registered);
        QFETCH(bool, screenCapture);
        QFETCH(bool, accessibility);
        QFETCH(bool, expected);
        // Set before registering, so the fake registrar decides whether the saved shortcut is
        // held.
        m_registrar.refuse = !registered;
        m_manager->registerSavedHotkey();
        QCOMPARE(m_manager->isRegistered(), registered);
        m_permissions.screenCapture = screenCapture;
        m_permissions.accessibility = accessibility;

        auto page = makePage();
        QVERIFY(!completed()); // building the page decides nothing
        page->show();
        // Written at the first appearance, also when false.
        QCOMPARE(completed(), std::optional<bool>(expected));
    }

    void completionFollowsTheShortcut()
    {
        m_registrar.refuse = true;
        m_manager->registerSavedHotkey();
        auto page = makePage();
        page->show();
        QCOMPARE(completed(), std::optional<bool>(false));

        // The shortcut is held once the user restores it, and setup completes.
        m_registrar.refuse = false;
        // The page holds a hotkey card whose restore button registers the default. With the
        // registrar accepting, the page writes completion at once.
        click(*page, u"restoreButton"_s);
        QVERIFY(m_manager->isRegistered());
        QCOMPARE(completed(), std::optional<bool>(true));

        // Once complete, a later failure does not undo it.
        m_registrar.refuse = true;
        // Both a refused restore and a refresh that finds screen capture gone leave the stored
        // true in place.
        click(*page, u"restoreButton"_s);
        m_permissions.screenCapture = false;
        click(*page, u"refreshPermissionButton"_s);
        QCOMPARE(completed(), std::optional<bool>(true));
    }

    void watchEndsWithTheGrant()
    {
        m_permissions.screenCapture = false;
        auto page = makePage(50ms);
        page->show();
        QCOMPARE(completed(), std::optional<bool>(false));

        // The request button asks once, starts a watch and sets the confirm-after-settings flag,
        // and the status switches to its checking text.
        click(*page, u"screenRecordingActionButton"_s);
        QCOMPARE(m_permissions.screenCaptureRequests, 1);
        QVERIFY(page->isCheckingScreenRecording());
        QVERIFY(page->shouldConfirmAfterSystemSettings());
        QCOMPARE(text(*page, u"screenRecordingStatus"_s), u"当前状态：正在确认"_s);
        QCOMPARE(text(*page, u"screenRecordingHint"_s), checkingHint);

        // The grant shows up a little later, as after a trip to the desktop's settings.
        m_permissions.screenCaptureReads = 0;
        QTRY_VERIFY_WITH_TIMEOUT(m_permissions.screenCaptureReads >= 2, 10000);
        QVERIFY(page->isCheckingScreenRecording());
        // The next pass sees the grant, ends the watch, clears the flag, hides the hint and writes
        // completion.
        m_permissions.screenCapture = true;
        QTRY_VERIFY_WITH_TIMEOUT(!page->isCheckingScreenRecording(), 10000);
        QVERIFY(!page->shouldConfirmAfterSystemSettings());
        QCOMPARE(text(*page, u"screenRecordingStatus"_s), u"当前状态：已授权"_s);
        QVERIFY(child<QLabel>(*page, u"screenRecordingHint"_s)->isHidden());
        QCOMPARE(completed(), std::optional<bool>(true));
    }

    void watchRunsOutAfterEightPasses()
    {
        m_permissions.screenCapture = false;
        auto page = makePage();
        page->show();
        // Refresh starts a watch without setting the confirm-after-settings flag.
        click(*page, u"refreshPermissionButton"_s);
        QVERIFY(page->isCheckingScreenRecording());
        QVERIFY(!page->shouldConfirmAfterSystemSettings());
        // Reads are counted from here, so the exact count shows that a watch never granted reads
        // watchPasses times and then stops with the recovery hint.
        m_permissions.screenCaptureReads = 0;

        QTRY_VERIFY_WITH_TIMEOUT(!page->isCheckingScreenRecording(), 10000);
        QCOMPARE(m_permissions.screenCaptureReads, FirstRunView::watchPasses);
        QCOMPARE(text(*page, u"screenRecordingStatus"_s), u"当前状态：未授权"_s);
        QCOMPARE(text(*page, u"screenRecordingHint"_s), recoveryHint);
        QCOMPARE(completed(), std::optional<bool>(false));
    }

    void secondPressLeavesOneWatch()
    {
        m_permissions.screenCapture = false;
        auto page = makePage();
        page->show();
        // Two starts in a row: the request's watch is replaced by the refresh's. Only the
        // surviving watch reads, so the count is watchPasses and not more.
        click(*page, u"screenRecordingActionButton"_s);
        click(*page, u"refreshPermissionButton"_s);
        m_permissions.screenCaptureReads = 0;

        // The first watch wakes up replaced and ends without reading; the second one
        // reads eight times and ends.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isCheckingScreenRecording(), 10000);
        QCOMPARE(m_permissions.screenCaptureReads, FirstRunView::watchPasses);
        // The flag the request button set does not stay set once the surviving watch ends.
        QVERIFY(!page->shouldConfirmAfterSystemSettings());
    }

    void watchEndsQuietlyWithThePage()
    {
        m_permissions.screenCapture = false;
        // Both pages read the same fake, so the exact count shows the destroyed page's watch added
        // no reads.
        auto doomed = makePage();
        auto witness = makePage();
        doomed->show();
        witness->show();
        click(*doomed, u"refreshPermissionButton"_s);
        click(*witness, u"refreshPermissionButton"_s);
        doomed.reset();
        m_permissions.screenCaptureReads = 0;

        // By the time the witness's watch has run out, the gone page's watch has woken
        // up at least as often and read nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!witness->isCheckingScreenRecording(), 10000);
        QCOMPARE(m_permissions.screenCaptureReads, FirstRunView::watchPasses);
    }

    void systemSettingsThenActivation()
    {
        m_permissions.screenCapture = false;
        auto page = makePage(50ms);
        page->show();

        click(*page, u"openSystemSettingsButton"_s);
        // Opening the desktop's settings counts once and sets the flag, but it does not start
        // polling.
        QCOMPARE(m_permissions.settingsOpened, 1);
        QVERIFY(page->shouldConfirmAfterSystemSettings());
        QVERIFY(!page->isCheckingScreenRecording()); // no watch until the user comes back

        activateApplication();
        // Activation with the flag set starts a watch at once.
        QVERIFY(page->isCheckingScreenRecording());
        m_permissions.screenCapture = true;
        QTRY_VERIFY_WITH_TIMEOUT(!page->isCheckingScreenRecording(), 10000);
        QVERIFY(!page->shouldConfirmAfterSystemSettings());
        QCOMPARE(completed(), std::optional<bool>(true));

        // Back to idle: activation re-reads the permissions but starts no watch.
        m_permissions.screenCapture = false;
        m_permissions.accessibility = false;
        activateApplication();
        QVERIFY(!page->isCheckingScreenRecording());
        QCOMPARE(text(*page, u"screenRecordingStatus"_s), u"当前状态：未授权"_s);
        QCOMPARE(text(*page, u"accessibilityStatus"_s), u"当前状态：未授权"_s);
        QCOMPARE(text(*page, u"accessibilityHint"_s), recoveryHint);
    }

    // No permission is changed here, so screen capture is already granted by default.
    void requestWhileGranted()
    {
        auto page = makePage();
        page->show();
        click(*page, u"screenRecordingActionButton"_s);
        QCOMPARE(m_permissions.screenCaptureRequests, 1);
        // Granted already: no watch, and the flag waits for the next activation.
        QVERIFY(!page->isCheckingScreenRecording());
        // The request still counts and sets the flag, but starts no watch because nothing is
        // missing. Activation then leaves the flag set and starts nothing.
        QVERIFY(page->shouldConfirmAfterSystemSettings());
        activateApplication();
        QVERIFY(!page->isCheckingScreenRecording());
        QVERIFY(page->shouldConfirmAfterSystemSettings());
    }

    void accessibilityButtonPromptsAndRereads()
    {
        m_permissions.accessibility = false;
        auto page = makePage();
        page->show();
        QCOMPARE(text(*page, u"accessibilityStatus"_s), u"当前状态：未授权"_s);

        // The grant is set before the click, so the status shown after the click proves the button
        // re-reads accessibility right after prompting.
        m_permissions.accessibility = true;
        click(*page, u"accessibilityActionButton"_s);
        QCOMPARE(m_permissions.accessibilityPrompts, 1);
        // The accessibility prompt asks nothing about screen capture and touches neither the watch
        // nor the settings flag.
        QCOMPARE(m_permissions.screenCaptureRequests, 0);
        QCOMPARE(text(*page, u"accessibilityStatus"_s), u"当前状态：已授权"_s);
        QVERIFY(!page->isCheckingScreenRecording());
        QVERIFY(!page->shouldConfirmAfterSystemSettings());
    }
};

QTEST_MAIN(TestFirstRunView)
#include "tst_firstrun_view.moc"
