#pragma once

#include "workflow/PermissionState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

class HotkeyManager;
class PermissionProvider;
class SettingsStore;
class QLabel;
class TranslationResourceChecker;

// The recovery hint for the screen-capture permission and the way to the desktop's
// settings for it.
namespace PermissionGuidance {
inline const QString screenRecordingRecoveryMessage =
    QStringLiteral("如果刚刚完成授权，请点击“刷新授权状态”；App 会持续确认，不需要反复退出再打开。");
// Opens the desktop's screen-capture privacy settings through the provider; on a desktop
// without such settings nothing opens.
void openScreenRecordingSettings(PermissionProvider &provider);
} // namespace PermissionGuidance

// The getting-started page: shortcut, screen capture, accessibility and translation
// resources in four numbered groups. There is no finish button: the page sets
// `hasCompletedFirstRun` itself once the shortcut is registered and screen capture is
// granted. After the user has been sent to grant screen capture, the page watches the
// permission a few times a second apart, since the grant may show only after a while.
class FirstRunView : public QWidget
{
    Q_OBJECT
public:
    struct Seams {
        // The pause before each of the watch's passes.
        std::chrono::milliseconds watchInterval{1000};
    };

    static constexpr int watchPasses = 8;

    FirstRunView(HotkeyManager &hotkeyManager, TranslationResourceChecker &checker, SettingsStore &settings,
                 PermissionProvider &permissions, QWidget *parent = nullptr);
    FirstRunView(HotkeyManager &hotkeyManager, TranslationResourceChecker &checker, SettingsStore &settings,
                 PermissionProvider &permissions, Seams seams, QWidget *parent = nullptr);
    ~FirstRunView() override;

    PermissionState screenRecordingState() const { return m_screenRecordingState; }
    PermissionState accessibilityState() const { return m_accessibilityState; }
    bool isCheckingScreenRecording() const { return m_isCheckingScreenRecording; }
    bool shouldConfirmAfterSystemSettings() const { return m_shouldConfirmAfterSystemSettings; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct PermissionBlock {
        QLabel *status = nullptr;
        QLabel *hint = nullptr;
    };

    QWidget *permissionBlock(const QString &description, PermissionBlock &block, bool isScreenRecording,
                             const QString &actionTitle, void (FirstRunView::*action)());
    QWidget *resourcesBox();

    void refreshPermissionStates();
    void syncCompletionState();
    void requestScreenRecording();
    void requestAccessibility();
    void openScreenRecordingSettings();
    void refreshScreenRecordingPermission();
    void watchScreenRecordingStateIfNeeded();
    void handleApplicationActivated();
    void refreshResources();

    void setScreenRecordingState(PermissionState state);
    void setCheckingScreenRecording(bool checking);
    void renderPermissions();

    // One watch: up to `watchPasses` passes, each after a pause. It ends without a word
    // when the page is gone or a newer watch (another generation) has replaced it.
    static QCoro::Task<> runWatch(QPointer<FirstRunView> page, quint64 generation,
                                  std::chrono::milliseconds interval);

    HotkeyManager &m_hotkeyManager;
    TranslationResourceChecker &m_checker;
    SettingsStore &m_settings;
    PermissionProvider &m_permissions;
    std::chrono::milliseconds m_watchInterval;

    PermissionState m_screenRecordingState;
    PermissionState m_accessibilityState;
    bool m_isCheckingScreenRecording = false;
    bool m_shouldConfirmAfterSystemSettings = false;
    // Which watch owns the flags; starting a watch moves it on, which cancels the older one.
    quint64 m_watchGeneration = 0;

    PermissionBlock m_screenBlock;
    PermissionBlock m_accessibilityBlock;
};
