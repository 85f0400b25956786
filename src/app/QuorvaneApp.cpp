#include "app/QuorvaneApp.h"

#include "app/AppReopenDelegate.h"
#include "app/ContentView.h"
#include "app/LaunchGuideView.h"
#include "app/MenuBarIcon.h"
#include "app/OrderlyQuit.h"
#include "app/SettingsWindowController.h"
#include "app/ShellActions.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "overlays/CaptureOverlayController.h"
#include "overlays/MessageBoxAlertPresenter.h"
#include "overlays/PinnedResultPanelController.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/Alerts.h"
#include "platform/CaptureCommand.h"
#include "platform/CaptureFolder.h"
#include "platform/Clock.h"
#include "platform/DisplayServer.h"
#include "platform/HotkeyRegistrar.h"
#include "platform/OllamaEngine.h"
#include "platform/Pasteboard.h"
#include "platform/Permissions.h"
#include "platform/ScreenGeometry.h"
#include "platform/SecretStore.h"
#include "platform/Tasks.h"
#include "platform/TextRecognizer.h"
#include "services/HotkeyManager.h"
#include "services/LaunchAtLoginManager.h"
#include "settings/SettingsPages.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"
#include "workflow/TranslationResourceChecker.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace QuorvaneApp {

namespace {

constexpr std::chrono::minutes recognitionEnginesIdleTime{3};

// What the command line asks for: nothing beyond a plain start, one of the tray menu's
// commands (the way in on desktops without a tray), or nothing sensible (error says why).
struct CommandLine {
    std::optional<SingleInstance::Request> request;
    QString error;
};

// --help, --version and an unknown option are answered by the parser, which ends the
// process.
CommandLine readCommandLine(const QApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"框选屏幕上的文字，在中文和英文之间翻译。"_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const std::array<std::pair<QCommandLineOption, SingleInstance::Request>, 3> commands{{
        {QCommandLineOption(u"start"_s, u"开始框选翻译"_s), SingleInstance::Request::startSelection},
        {QCommandLineOption(u"settings"_s, u"打开设置"_s), SingleInstance::Request::openSettings},
        {QCommandLineOption(u"quit"_s, u"退出"_s), SingleInstance::Request::quit},
    }};
    for (const auto &[option, request] : commands)
        parser.addOption(option);
    parser.process(app);

    CommandLine result;
    if (!parser.positionalArguments().isEmpty()) {
        result.error = u"多余的参数：%1"_s.arg(parser.positionalArguments().join(u' '));
        return result;
    }
    for (const auto &[option, request] : commands) {
        if (!parser.isSet(option))
            continue;
        if (result.request) {
            result.error = u"--start、--settings 和 --quit 一次只能用一个。"_s;
            return result;
        }
        result.request = request;
    }
    return result;
}

} // namespace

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
}

Services::Services()
    : m_settings(std::make_unique<SettingsStore>(SettingsStore::defaultFileName()))
    , m_screens(std::make_unique<QtScreenProvider>())
    , m_display(std::make_unique<X11DisplayServer>())
    , m_permissions(std::make_unique<SessionPermissionProvider>())
    , m_alerts(std::make_unique<MessageBoxAlertPresenter>())
    , m_pasteboard(std::make_unique<ClipboardPasteboard>())
    , m_clock(std::make_unique<SystemClock>())
    , m_captureCommand(std::make_unique<ProcessCaptureCommand>())
    , m_secrets(std::make_unique<KeychainSecretStore>(DeepSeekKeyStore::service))
    , m_localEngine(std::make_unique<LocalTranslation::OllamaEngine>(*m_clock))
    , m_textRecognizer(std::make_unique<TesseractTextRecognizer>())
    , m_hotkeyRegistrar(std::make_unique<X11HotkeyRegistrar>())
    , m_keyStore(std::make_unique<DeepSeekKeyStore>(*m_secrets, *m_settings, *m_clock))
{
    // Settings are written lazily; a change made just before quitting is kept too.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_settings.get(),
                     &SettingsStore::sync);
    // A settings file that cannot be written is told once; the changes hold until quit.
    QObject::connect(
        m_settings.get(), &SettingsStore::writeFailed, m_settings.get(),
        [alerts = m_alerts.get(), file = m_settings->fileName()](const QString &reason) {
            alerts->showWarning(
                u"设置无法保存"_s,
                u"设置文件 %1 无法写入：%2。这次运行中的更改仍然有效，但退出后不会保留。"_s.arg(file, reason),
                {}, u"知道了"_s);
        });
    // Creating the manager seeds and registers the shortcut, so it works before any
    // window is opened. The workflow is built further down: a press that comes before it
    // exists starts nothing.
    m_hotkeyManager = std::make_unique<HotkeyManager>(*m_hotkeyRegistrar, *m_settings, [this] {
        if (m_workflow)
            m_workflow->workflow.handleHotkeyTrigger();
    });
    m_sharedHotkeyManager.emplace(*m_hotkeyManager);
    // The key is read from the keyring now, before any view asks for it while drawing; it
    // arrives by the store's change signal.
    m_keyStore->loadKey();
    m_resourceChecker = std::make_unique<TranslationResourceChecker>(*m_localEngine, *m_settings);
    m_sharedResourceChecker.emplace(*m_resourceChecker);
    // Reads whether the autostart entry is in place.
    m_launchAtLogin = std::make_unique<LaunchAtLoginManager>(LaunchAtLoginManager::defaultEntryPath(),
                                                             QCoreApplication::applicationFilePath());
    m_sharedLaunchAtLogin.emplace(*m_launchAtLogin);
    Tasks::startOnMainThread([checker = QPointer(m_resourceChecker.get())]() -> QCoro::Task<> {
        if (checker)
            co_await checker->runLaunchCheckIfNeeded();
    });
    // Tesseract's models load off the main thread now, so the first selection finds them
    // ready (or waits for the rest). A tray program waits most of its life: after a few
    // idle minutes the engines go, and the shortcut loads them again while the user drags.
    m_textRecognizer->releaseWhenIdle(*m_clock, recognitionEnginesIdleTime);
    m_textRecognizer->startInBackground();

    // Watching the network starts with the workflow.
    m_connectivity = std::make_unique<ConnectivityMonitor>();
    m_sharedConnectivity.emplace(*m_connectivity);
    m_deepSeekTranslator = std::make_unique<DeepSeekTranslator>(*m_clock);
    m_selectionOverlay = std::make_unique<CaptureOverlayController>(*m_screens, *m_settings, *m_display);
    m_pinnedResults = std::make_unique<PinnedResultPanelController>(*m_screens, *m_display);
    AppWorkflow::Services services;
    services.overlayController = m_selectionOverlay.get();
    services.pinnedResultController = m_pinnedResults.get();
    services.captureCommand = m_captureCommand.get();
    services.textRecognizer = m_textRecognizer.get();
    services.resourceChecker = m_resourceChecker.get();
    services.connectivityMonitor = m_connectivity.get();
    services.deepSeekTranslator = m_deepSeekTranslator.get();
    services.settings = m_settings.get();
    services.keyStore = m_keyStore.get();
    services.alerts = m_alerts.get();
    services.pasteboard = m_pasteboard.get();
    services.screens = m_screens.get();
    services.display = m_display.get();
    services.permissions = m_permissions.get();
    services.localEngine = m_localEngine.get();
    services.clock = m_clock.get();
    // The result overlay is made with the workflow it serves.
    m_workflow = std::make_unique<WorkflowWithResultOverlay<AppWorkflow>>(services);
    m_sharedWorkflow.emplace(m_workflow->workflow);

    const SettingsPageServices pages{*m_hotkeyManager, *m_resourceChecker,   *m_launchAtLogin,
                                     *m_settings,      *m_keyStore,          *m_permissions,
                                     *m_localEngine,   *m_deepSeekTranslator};
    m_settingsWindow = std::make_unique<SettingsWindowController>(pages, *m_settings);
    m_sharedSettingsWindow.emplace(*m_settingsWindow);
}

Services::~Services() = default;

AppWorkflow &Services::workflow() const
{
    return m_workflow->workflow;
}

TranslationResultPanelController &Services::resultOverlay() const
{
    return m_workflow->resultOverlay;
}

int run(QApplication &app)
{
    configure(app);
    const CommandLine commandLine = readCommandLine(app);
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(app.applicationName()), qPrintable(commandLine.error));
        return EXIT_FAILURE;
    }
    // Before anything else, and before the shortcut could be grabbed twice.
    SingleInstance instance;
    if (commandLine.request == SingleInstance::Request::quit) {
        // With no copy running there is nothing to quit, and nothing is started for it.
        instance.tellRunningCopy(SingleInstance::Request::quit);
        return 0;
    }
    if (instance.handOffToRunningCopy(commandLine.request.value_or(SingleInstance::Request::reopen)))
        return 0;
    // Pictures of selections a copy that ended abruptly never got to remove.
    CaptureFolder::clearLeftovers();

    Services services;

    OrderlyQuit orderlyQuit(services.keyStore());
    orderlyQuit.takeOverQuitRequests();
    // A selection under way stops at once, whoever quits, and leaves no picture behind;
    // the quit waits for it to end, so that nothing of it is left in the air.
    QObject::connect(&orderlyQuit, &OrderlyQuit::quitting, &services.workflow(),
                     &AppWorkflow::abandonSelections);
    orderlyQuit.alsoWaitFor([&workflow = services.workflow()](std::chrono::milliseconds limit) {
        return workflow.finishSelections(limit);
    });
    const ShellActions actions = ShellActions::real(orderlyQuit);
    AppReopenDelegate delegate(actions, services.settings());
    QObject::connect(&instance, &SingleInstance::requested, &app,
                     [&delegate](SingleInstance::Request request) {
                         delegate.handleRequest(request, SettingsWindowController::shared().window());
                     });

    ContentView content(services.hotkeyManager(), services.settings(), services.permissions(), actions);
    // Made also without a tray: Qt docks the icon once a tray appears.
    QSystemTrayIcon tray(MenuBarIcon::icon());
    tray.setToolTip(u"Quorvane"_s);
    tray.setContextMenu(content.menu());
    // A left click opens the same menu as a right click.
    QObject::connect(&tray, &QSystemTrayIcon::activated, &app,
                     [&content](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger)
                             content.menu()->popup(QCursor::pos());
                     });
    tray.show();

    std::unique_ptr<LaunchGuideView> guide;
    QTimer::singleShot(0, &app, [&] {
        delegate.applicationDidFinishLaunching();
        // Without a tray the guide is the user's way in.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            guide = std::make_unique<LaunchGuideView>(services.hotkeyManager(), services.resourceChecker(),
                                                      actions, false);
            guide->show();
        }
        // The command this start was asked for runs once the program is up, as it would
        // have run in a copy already running.
        if (commandLine.request)
            delegate.handleRequest(*commandLine.request, SettingsWindowController::shared().window());
    });
    const int status = app.exec();
    tray.hide();
    return status;
}

} // namespace QuorvaneApp
