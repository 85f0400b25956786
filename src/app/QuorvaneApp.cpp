#include "app/QuorvaneApp.h"

#include "app/AppReopenDelegate.h"
#include "services/HotkeyManager.h"
#include "services/LaunchAtLoginManager.h"
#include "app/MenuBarIcon.h"
#include "app/SettingsWindowController.h"
#include "app/ShellActions.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "app/ContentView.h"
#include "app/LaunchGuideView.h"
#include "settings/DeepSeekKeyStore.h"
#include "settings/SettingsStore.h"
#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "overlays/CaptureOverlayController.h"
#include "overlays/MessageBoxAlertPresenter.h"
#include "overlays/PinnedResultPanelController.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/CaptureCommand.h"
#include "platform/Clock.h"
#include "platform/TextRecognizer.h"
#include "workflow/AppWorkflow.h"
#include "platform/Tasks.h"
#include "workflow/TranslationResourceChecker.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace QuorvaneApp {

void configure(QApplication &app)
{
    app.setOrganizationName(u"Quorvane"_s);
    app.setApplicationName(u"Quorvane"_s);
    app.setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    app.setDesktopFileName(u"quorvane"_s);
    app.setWindowIcon(MenuBarIcon::icon());
    // The application lives in the tray: closing a window never ends it.
    app.setQuitOnLastWindowClosed(false);
    Translations::installQtChinese(app);
    // Settings are written lazily; a change made just before quitting is kept too.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { SettingsStore::shared().sync(); });
}

void installWorkflowFactory()
{
    // Failures reach the user as message boxes.
    static MessageBoxAlertPresenter alerts;
    AlertPresenter::setShared(&alerts);
    // The workflow and everything it talks to live for the rest of the process.
    AppWorkflow::setSharedFactory([] {
        AppWorkflow::Services services;
        services.overlayController = new CaptureOverlayController();
        // nullptr: the result overlay serves the shared workflow being made here.
        services.resultController = new TranslationResultPanelController(nullptr);
        services.pinnedResultController = new PinnedResultPanelController();
        services.captureCommand = &CaptureCommand::process();
        services.textRecognizer = &TextRecognizer::shared();
        services.resourceChecker = &TranslationResourceChecker::shared();
        // Watching the network starts with the workflow.
        services.connectivityMonitor = &ConnectivityMonitor::shared();
        services.deepSeekTranslator = new DeepSeekTranslator();
        services.clock = new SystemClock();
        return new AppWorkflow(services);
    });
}

void startServices()
{
    // Creating the manager seeds and registers the shortcut, so it works before any
    // window is opened.
    HotkeyManager::shared();
    // The key is read from the keyring now, before any view asks for it while drawing.
    DeepSeekKeyStore::loadKey();
    TranslationResourceChecker::shared();
    // Reads whether the autostart entry is in place.
    LaunchAtLoginManager::shared();
    Tasks::startOnMainThread([]() -> QCoro::Task<> {
        co_await TranslationResourceChecker::shared().runLaunchCheckIfNeeded();
    });
    // Tesseract's models load off the main thread now, so the first selection finds them
    // ready (or waits for the rest).
    TextRecognizer::prepareShared();
}

int run(QApplication &app)
{
    configure(app);
    // Before anything else, and before the shortcut could be grabbed twice.
    SingleInstance instance;
    if (instance.handOffToRunningCopy())
        return 0;

    installWorkflowFactory();
    startServices();

    const ShellActions actions = ShellActions::real();
    AppReopenDelegate delegate(actions, SettingsStore::shared());
    QObject::connect(&instance, &SingleInstance::reopenRequested, &app, [&delegate] {
        delegate.applicationShouldHandleReopen(
            AppReopenDelegate::hasVisibleWindows(SettingsWindowController::shared().window()));
    });

    ContentView content(HotkeyManager::shared(), SettingsStore::shared(), actions);
    // Made also without a tray: Qt docks the icon once a tray appears.
    QSystemTrayIcon tray(MenuBarIcon::icon());
    tray.setToolTip(u"Quorvane"_s);
    tray.setContextMenu(content.menu());
    // A left click opens the same menu as a right click.
    QObject::connect(&tray, &QSystemTrayIcon::activated, &app, [&content](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            content.menu()->popup(QCursor::pos());
    });
    tray.show();

    std::unique_ptr<LaunchGuideView> guide;
    QTimer::singleShot(0, &app, [&] {
        delegate.applicationDidFinishLaunching();
        // Without a tray the guide is the user's way in.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            guide = std::make_unique<LaunchGuideView>(HotkeyManager::shared(), TranslationResourceChecker::shared(),
                                                      actions);
            guide->show();
        }
    });
    const int status = app.exec();
    tray.hide();
    return status;
}

} // namespace QuorvaneApp
