/*
 * Builds the tray menu and keeps its information lines current. The constructor lays out disabled
 * information entries above three commands, each forwarded to the shell actions. It then
 * subscribes to store changes and hotkey manager signals, so the status and shortcut lines update
 * when their source changes. Each time the menu is about to show, all three lines are read again,
 * and the permission line is also reread when the application becomes active.
 */
#include "app/ContentView.h"

#include "services/HotkeyManager.h"
#include "settings_store/SettingsStore.h"

#include <QGuiApplication>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

// A disabled entry shows as plain text that cannot be triggered; the action is returned so the
// caller can set its font or text later.
QAction *addInformation(QMenu *menu, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setEnabled(false);
    return action;
}

} // namespace

ContentView::ContentView(HotkeyManager &hotkeyManager, SettingsStore &store, PermissionProvider &permissions,
                         ShellActions actions, QObject *parent)
    : QObject(parent)
    , m_hotkeyManager(hotkeyManager)
    , m_store(store)
    , m_permissions(permissions)
    , m_actions(std::move(actions))
    , m_screenRecordingState(Permissions::screenRecording(m_permissions))
    , m_menu(new QMenu)
{
    m_menu->setObjectName(u"menuBarContent"_s);
    QAction *name = addInformation(m_menu, u"Quorvane"_s);
    QFont headline = name->font();
    headline.setWeight(QFont::DemiBold);
    name->setFont(headline);
    // These three lines start empty and are filled at the end of the constructor.
    m_status = addInformation(m_menu, {});
    m_shortcutTag = addInformation(m_menu, {});
    m_permissionTag = addInformation(m_menu, {});
    m_menu->addSeparator();
    m_start = m_menu->addAction(u"开始框选翻译"_s);
    m_settings = m_menu->addAction(u"打开设置"_s);
    m_quit = m_menu->addAction(u"退出"_s);
    m_menu->addSeparator();
    addInformation(m_menu, u"点击词块可在原文和译文之间切换，点灰色区域或按 Esc 关闭。"_s);

    connect(m_start, &QAction::triggered, this, [this] { m_actions.startSelection(); });
    connect(m_settings, &QAction::triggered, this, [this] { m_actions.openSettings(m_store); });
    connect(m_quit, &QAction::triggered, this, [this] { m_actions.quit(); });

    // Only the two keys that feed a line matter; any other changed key is ignored.
    connect(&m_store, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsKeys::hasCompletedFirstRun)
            updateStatus();
        else if (key == SettingsKeys::hotkeyDisplay)
            updateShortcutTag();
    });
    connect(&m_hotkeyManager, &HotkeyManager::registrationLabelChanged, this,
            &ContentView::updateShortcutTag);
    connect(&m_hotkeyManager, &HotkeyManager::isRecordingChanged, this, &ContentView::updateShortcutTag);
    // Each appearance reads everything again; the permission is read only here and on
    // activation, since the user grants it in another application.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        refreshPermission();
        updateStatus();
        updateShortcutTag();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshPermission();
    });

    updateStatus();
    updateShortcutTag();
    // The permission state was already read in the initializer list, so only its label is set
    // here.
    m_permissionTag->setText(Permissions::label(m_screenRecordingState));
}

ContentView::~ContentView()
{
    // The menu was created without a parent, so nothing else deletes it.
    delete m_menu;
}

void ContentView::refreshPermission()
{
    m_screenRecordingState = Permissions::screenRecording(m_permissions);
    m_permissionTag->setText(Permissions::label(m_screenRecordingState));
}

void ContentView::updateStatus()
{
    const bool completed = m_store.hasCompletedFirstRun();
    m_status->setText(completed ? u"按快捷键直接框选翻译。"_s : u"先完成一次首次设置。"_s);
}

void ContentView::updateShortcutTag()
{
    // An ampersand in a recorded key name must not turn into a mnemonic.
    QString text = m_hotkeyManager.displayValue();
    // Doubling each ampersand makes the menu draw it literally: Ctrl+& becomes Ctrl+&& and shows
    // as Ctrl+&.
    m_shortcutTag->setText(text.replace(u'&', u"&&"_s));
}
