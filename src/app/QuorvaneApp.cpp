#include "app/QuorvaneApp.h"

#include "app/HotkeyManager.h"
#include "settings/DeepSeekKeyStore.h"
#include "settings/SettingsStore.h"
#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "overlays/CaptureOverlayController.h"
#include "overlays/PinnedResultPanelController.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/CaptureCommand.h"
#include "platform/TextRecognizer.h"
#include "workflow/AppWorkflow.h"
#include "workflow/TranslationResourceChecker.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace QuorvaneApp {

void configure(QApplication &app)
{
    app.setOrganizationName(u"Quorvane"_s);
    app.setApplicationName(u"Quorvane"_s);
    app.setApplicationDisplayName(u"Quorvane"_s);
    app.setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    // The application lives in the tray: closing a window never ends it.
    app.setQuitOnLastWindowClosed(false);
    // Settings are written lazily; a change made just before quitting is kept too.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { SettingsStore::shared().sync(); });
}

void installWorkflowFactory()
{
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
    TextRecognizer::prepareShared();
}

} // namespace QuorvaneApp
