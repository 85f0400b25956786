#include "app/QuorvaneApp.h"

#include "app/HotkeyManager.h"
#include "workflow/AppWorkflow.h"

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
}

void installWorkflowFactory()
{
    AppWorkflow::setSharedFactory([] {
        AppWorkflow::Services services;
        return new AppWorkflow(services);
    });
}

void startServices()
{
    // Creating the manager seeds and registers the shortcut, so it works before any
    // window is opened.
    HotkeyManager::shared();
}

} // namespace QuorvaneApp
