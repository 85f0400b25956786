#pragma once

#include "platform/SharedInstance.h"

#include <memory>
#include <optional>

class AlertPresenter;
class AppWorkflow;
class CaptureCommand;
class Clock;
class CaptureOverlayController;
class ConnectivityMonitor;
class DeepSeekKeyStore;
class DeepSeekTranslator;
class DisplayServer;
class HotkeyManager;
class HotkeyRegistrar;
class LaunchAtLoginManager;
class Pasteboard;
class PermissionProvider;
class PinnedResultPanelController;
class QApplication;
class ScreenProvider;
class SecretStore;
class SettingsStore;
class SettingsWindowController;
class TesseractTextRecognizer;
class TranslationResourceChecker;
class TranslationResultPanelController;
template<typename Workflow> struct WorkflowWithResultOverlay;
namespace LocalTranslation {
class Engine;
}

// The application's start-up: the resident process, its services and the workflow's
// collaborators, wired in one place.
namespace QuorvaneApp {

// Configures the application object before anything else uses it.
void configure(QApplication &app);

// Every service of the running application, each made once here and handed to what uses
// it; the one place that picks the real implementation of each platform seam. Building it
// starts the resident services in start-up order (the global shortcut, the key read from
// the keyring, the resource checker, launch at login, the launch check, the recognizer's
// models), then the workflow and its overlays. The shared instances (AppWorkflow::shared()
// and the others) are the ones built here, for as long as this object lives.
class Services
{
public:
    Services();
    ~Services();
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    SettingsStore &settings() const { return *m_settings; }
    AppWorkflow &workflow() const;
    HotkeyManager &hotkeyManager() const { return *m_hotkeyManager; }
    TranslationResourceChecker &resourceChecker() const { return *m_resourceChecker; }
    DeepSeekKeyStore &keyStore() const { return *m_keyStore; }
    CaptureOverlayController &selectionOverlay() const { return *m_selectionOverlay; }
    TranslationResultPanelController &resultOverlay() const;
    PermissionProvider &permissions() const { return *m_permissions; }

private:
    template<typename T> using Installed = std::optional<typename SharedInstance<T>::Installed>;

    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ScreenProvider> m_screens;
    std::unique_ptr<DisplayServer> m_display;
    std::unique_ptr<PermissionProvider> m_permissions;
    std::unique_ptr<AlertPresenter> m_alerts;
    std::unique_ptr<Pasteboard> m_pasteboard;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<CaptureCommand> m_captureCommand;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<LocalTranslation::Engine> m_localEngine;
    std::unique_ptr<TesseractTextRecognizer> m_textRecognizer;
    std::unique_ptr<HotkeyRegistrar> m_hotkeyRegistrar;
    std::unique_ptr<DeepSeekKeyStore> m_keyStore;
    std::unique_ptr<HotkeyManager> m_hotkeyManager;
    Installed<HotkeyManager> m_sharedHotkeyManager;
    std::unique_ptr<TranslationResourceChecker> m_resourceChecker;
    Installed<TranslationResourceChecker> m_sharedResourceChecker;
    std::unique_ptr<LaunchAtLoginManager> m_launchAtLogin;
    Installed<LaunchAtLoginManager> m_sharedLaunchAtLogin;
    std::unique_ptr<ConnectivityMonitor> m_connectivity;
    Installed<ConnectivityMonitor> m_sharedConnectivity;
    std::unique_ptr<DeepSeekTranslator> m_deepSeekTranslator;
    std::unique_ptr<CaptureOverlayController> m_selectionOverlay;
    std::unique_ptr<PinnedResultPanelController> m_pinnedResults;
    std::unique_ptr<WorkflowWithResultOverlay<AppWorkflow>> m_workflow;
    Installed<AppWorkflow> m_sharedWorkflow;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    Installed<SettingsWindowController> m_sharedSettingsWindow;
};

// The whole life of the process: hands a reopen, or the menu command asked for by
// --start, --settings or --quit, to a copy that already runs; or starts (not for --quit),
// runs that command once up, and runs until "退出", SIGTERM, SIGINT or the session's end,
// each quitting in order (OrderlyQuit). Returns the exit status.
int run(QApplication &app);

} // namespace QuorvaneApp
