/*
 * Builds the first-run page and keeps its completion flag in step with the shortcut and the
 * screen-capture permission. The constructor lays out four groups and wires two triggers for
 * syncCompletionState: a change of the hotkey display setting and a new registration label.
 * Becoming active re-reads the permissions and resources. Permission states are also re-read on
 * show and on each button press. When the user has been sent to grant screen capture and the state
 * is still missing, a coroutine re-reads it after each pause, and a generation counter lets a
 * newer watch silently end an older one. renderPermissions writes both blocks' labels from the
 * cached states.
 */
#include "settings/FirstRunView.h"

#include "platform/Permissions.h"
#include "platform/Tasks.h"
#include "services/HotkeyManager.h"
#include "settings/HotkeyRecorderCard.h"
#include "settings/PageStyle.h"
#include "settings/ResourceStatusRows.h"
#include "settings/SettingsBinding.h"
#include "settings_store/SettingsStore.h"
#include "workflow/TranslationResourceChecker.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace PermissionGuidance {

void openScreenRecordingSettings(PermissionProvider &provider)
{
    provider.openScreenCaptureSettings();
}

} // namespace PermissionGuidance

namespace {

QPushButton *pageButton(const QString &title, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    // Auto-default is off, so pressing Enter while the page sits in a dialog does not fire one of
    // these buttons.
    button->setAutoDefault(false);
    return button;
}

QGroupBox *group(const QString &title, QWidget *content, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

} // namespace

// Delegates with default Seams, so the watch pauses 1000 ms before each pass.
FirstRunView::FirstRunView(HotkeyManager &hotkeyManager, TranslationResourceChecker &checker,
                           SettingsStore &settings, PermissionProvider &permissions, QWidget *parent)
    : FirstRunView(hotkeyManager, checker, settings, permissions, Seams(), parent)
{
}

FirstRunView::FirstRunView(HotkeyManager &hotkeyManager, TranslationResourceChecker &checker,
                           SettingsStore &settings, PermissionProvider &permissions, Seams seams,
                           QWidget *parent)
    : QWidget(parent)
    , m_hotkeyManager(hotkeyManager)
    , m_checker(checker)
    , m_settings(settings)
    , m_permissions(permissions)
    , m_watchInterval(seams.watchInterval)
    , m_screenRecordingState(Permissions::screenRecording(m_permissions))
    , m_accessibilityState(Permissions::accessibility(m_permissions))
{
    setObjectName(u"firstRunView"_s);

    auto *title = PageStyle::plainLabel(u"首次设置"_s, u"title"_s, this);
    PageStyle::title(title, 1.3);
    auto *intro =
        PageStyle::plainLabel(u"完成下面几项设置后，就可以直接通过快捷键开始框选翻译。"_s, u"intro"_s, this);
    PageStyle::secondary(intro);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    column->addWidget(title);
    column->addWidget(intro);
    // The card works on the same manager, so a newly recorded shortcut comes back into
    // syncCompletionState through the connections below.
    column->addWidget(group(u"1. 选择快捷键"_s, new HotkeyRecorderCard(m_hotkeyManager), this));
    column->addWidget(
        group(u"2. 屏幕录制"_s,
              permissionBlock(u"框选翻译需要读取屏幕内容，这里需要开启权限。"_s, m_screenBlock, true,
                              u"开启屏幕录制权限"_s, &FirstRunView::requestScreenRecording),
              this));
    column->addWidget(group(u"3. 辅助功能"_s,
                            permissionBlock(u"如果后续需要扩展更多全局交互，这里会用到辅助功能权限。"_s,
                                            m_accessibilityBlock, false, u"开启辅助功能权限"_s,
                                            &FirstRunView::requestAccessibility),
                            this));
    column->addWidget(group(u"4. 翻译资源"_s, resourcesBox(), this));
    setFixedWidth(520);

    // The completion rule looks at the shortcut's text and at whether it is held; the
    // manager rewrites its label at every registration attempt.
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString &key) {
        // Other settings keys are ignored; only the shortcut's display text takes part in the
        // completion rule.
        if (key == SettingsKeys::hotkeyDisplay)
            syncCompletionState();
    });
    connect(&m_hotkeyManager, &HotkeyManager::registrationLabelChanged, this,
            &FirstRunView::syncCompletionState);
    // Without a GUI application there is no activation signal. Permissions are then re-read only
    // on show, on the buttons and during a watch.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                handleApplicationActivated();
        });
    }
    // Both blocks must already exist here, since rendering writes through the label pointers that
    // permissionBlock stored.
    renderPermissions();
}

FirstRunView::~FirstRunView() = default;

QWidget *FirstRunView::permissionBlock(const QString &description, PermissionBlock &block,
                                       bool isScreenRecording, const QString &actionTitle,
                                       void (FirstRunView::*action)())
{
    // The prefix builds the child object names, such as screenRecordingStatus or
    // accessibilityHint.
    const QString prefix = isScreenRecording ? u"screenRecording"_s : u"accessibility"_s;
    auto *content = new QWidget(this);
    auto *text = PageStyle::plainLabel(description, prefix + u"Description"_s, content);
    PageStyle::secondary(text);
    // The labels are stored through the reference into the member block, which is how
    // renderPermissions reaches them later.
    block.status = PageStyle::plainLabel({}, prefix + u"Status"_s, content);
    QFont statusFont = block.status->font();
    statusFont.setWeight(QFont::Medium);
    block.status->setFont(statusFont);
    block.hint = PageStyle::plainLabel({}, prefix + u"Hint"_s, content);
    PageStyle::caption(block.hint);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *actionButton = pageButton(actionTitle, prefix + u"ActionButton"_s, content);
    // A member-function pointer, so one builder serves both blocks with different request actions.
    connect(actionButton, &QPushButton::clicked, this, action);
    buttons->addWidget(actionButton);
    if (isScreenRecording) {
        auto *open = pageButton(u"打开系统设置"_s, u"openSystemSettingsButton"_s, content);
        connect(open, &QPushButton::clicked, this, &FirstRunView::openScreenRecordingSettings);
        auto *refresh = pageButton(u"刷新授权状态"_s, u"refreshPermissionButton"_s, content);
        connect(refresh, &QPushButton::clicked, this, &FirstRunView::refreshScreenRecordingPermission);
        buttons->addWidget(open);
        buttons->addWidget(refresh);
    }
    buttons->addStretch(1);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(text);
    column->addWidget(block.status);
    column->addWidget(block.hint);
    column->addLayout(buttons);
    return content;
}

QWidget *FirstRunView::resourcesBox()
{
    auto *content = new QWidget(this);
    auto *toggle = new QCheckBox(u"启动时检查翻译资源"_s, content);
    toggle->setObjectName(u"checksResourcesOnLaunchToggle"_s);
    SettingsBinding::bindToggle(toggle, SettingsKeys::checksTranslationResourcesOnLaunch, m_settings);
    auto *note =
        PageStyle::plainLabel(u"本机翻译需要这台电脑上的翻译服务和它的模型，可以在“翻译资源”里提前准备。"_s,
                              u"resourcesNote"_s, content);
    PageStyle::caption(note);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(toggle);
    column->addWidget(new ResourceStatusRows(m_checker, u"检查翻译资源"_s, content));
    column->addWidget(note);
    return content;
}

void FirstRunView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Permissions are read before the completion sync, so the sync judges current states rather
    // than those from construction.
    refreshPermissionStates();
    syncCompletionState();
    refreshResources();
}

void FirstRunView::handleApplicationActivated()
{
    refreshPermissionStates();
    // Only after the user was sent to grant screen capture does activation start a watch;
    // otherwise it is a single re-read.
    if (m_shouldConfirmAfterSystemSettings)
        watchScreenRecordingStateIfNeeded();
    refreshResources();
}

void FirstRunView::refreshResources()
{
    // The checker's refresh is started as a task and not awaited here, so showing or activating
    // the page does not wait for it.
    Tasks::startOnMainThread([checker = &m_checker] { return checker->refresh(); });
}

void FirstRunView::refreshPermissionStates()
{
    // Screen capture goes through the setter, so a change re-checks completion. Accessibility is
    // assigned directly because it plays no part in completion.
    setScreenRecordingState(Permissions::screenRecording(m_permissions));
    m_accessibilityState = Permissions::accessibility(m_permissions);
    renderPermissions();
}

void FirstRunView::syncCompletionState()
{
    SettingsStore &settings = m_settings;
    // Once set, the flag is never cleared here, so losing the permission later does not reopen
    // first-run.
    if (settings.hasCompletedFirstRun())
        return;
    // A display text alone proves nothing: it falls back to the default whatever the
    // registration did. The shortcut must be held, or a new user has no way in.
    const bool shortcutReady =
        !m_hotkeyManager.displayValue().trimmed().isEmpty() && m_hotkeyManager.isRegistered();
    // Example: shortcut held with text "Ctrl+Alt+2" and state granted writes true. The same
    // shortcut with state missing writes false, and does so on every call until completion.
    settings.setHasCompletedFirstRun(shortcutReady && m_screenRecordingState == PermissionState::granted);
}

void FirstRunView::requestScreenRecording()
{
    m_permissions.requestScreenCapture();
    // The flag is set first so that returning from the system prompt also starts a watch. The
    // refresh below already starts one if the state is still missing.
    m_shouldConfirmAfterSystemSettings = true;
    refreshScreenRecordingPermission();
}

void FirstRunView::requestAccessibility()
{
    // Accessibility gets a single re-read and no watch.
    m_permissions.promptAccessibility();
    refreshPermissionStates();
}

void FirstRunView::openScreenRecordingSettings()
{
    m_shouldConfirmAfterSystemSettings = true;
    PermissionGuidance::openScreenRecordingSettings(m_permissions);
}

void FirstRunView::refreshScreenRecordingPermission()
{
    refreshPermissionStates();
    watchScreenRecordingStateIfNeeded();
}

void FirstRunView::watchScreenRecordingStateIfNeeded()
{
    // Any state other than missing ends the checking display at once and re-checks completion.
    if (m_screenRecordingState != PermissionState::missing) {
        setCheckingScreenRecording(false);
        syncCompletionState();
        return;
    }
    // Moving the generation on makes any earlier watch see ended() at its next check, so only the
    // newest watch touches the flags.
    ++m_watchGeneration;
    setCheckingScreenRecording(true);
    // Started without awaiting; the QPointer lets the coroutine notice, after each sleep, that the
    // page has been deleted.
    runWatch(QPointer<FirstRunView>(this), m_watchGeneration, m_watchInterval);
}

QCoro::Task<> FirstRunView::runWatch(QPointer<FirstRunView> page, quint64 generation,
                                     std::chrono::milliseconds interval)
{
    // Gone, or replaced by a newer watch that now owns the flags.
    const auto ended = [&page, generation] { return !page || page->m_watchGeneration != generation; };
    // With the default 1000 ms pause and 8 passes, a watch lasts up to 8 s, matching the wait
    // stated in the checking hint.
    for (int pass = 0; pass < watchPasses; ++pass) {
        co_await QCoro::sleepFor(interval);
        if (ended())
            co_return;
        page->refreshPermissionStates();
        // Checked after each call, because these run other code through signals (the settings
        // write notifies observers) that could delete the page or start a newer watch.
        if (ended())
            co_return;
        page->syncCompletionState();
        if (ended())
            co_return;
        // Only granted stops early; missing or any other state keeps polling until the passes run
        // out.
        if (page->m_screenRecordingState == PermissionState::granted)
            break;
    }
    // Whether granted or out of passes, the watch clears both flags. A later activation then no
    // longer starts a watch; only a button does.
    page->m_shouldConfirmAfterSystemSettings = false;
    page->setCheckingScreenRecording(false);
}

void FirstRunView::setScreenRecordingState(PermissionState state)
{
    // Completion is re-evaluated only on an actual change, so repeated identical reads do not
    // rewrite the setting.
    const bool flipped = state != m_screenRecordingState;
    m_screenRecordingState = state;
    if (flipped)
        syncCompletionState();
}

void FirstRunView::setCheckingScreenRecording(bool checking)
{
    m_isCheckingScreenRecording = checking;
    renderPermissions();
}

void FirstRunView::renderPermissions()
{
    // When the state is neither checking nor missing, the hint keeps its previous text but is
    // hidden.
    const auto render = [](const PermissionBlock &block, PermissionState state, bool checking) {
        block.status->setText(u"当前状态："_s + (checking ? u"正在确认"_s : Permissions::label(state)));
        if (checking)
            block.hint->setText(u"正在确认授权状态，最多等待 8 秒。"_s);
        else if (state == PermissionState::missing)
            block.hint->setText(PermissionGuidance::screenRecordingRecoveryMessage);
        block.hint->setVisible(checking || state == PermissionState::missing);
    };
    render(m_screenBlock, m_screenRecordingState, m_isCheckingScreenRecording);
    // The accessibility block is always rendered as not checking, since no watch exists for it.
    render(m_accessibilityBlock, m_accessibilityState, false);
}
