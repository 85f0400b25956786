#pragma once

class QApplication;

// The application's start-up: the resident process, its shared services and the
// workflow's collaborators, wired in one place.
namespace QuorvaneApp {

// Configures the application object before anything else uses it.
void configure(QApplication &app);
// Installs the factory of the shared workflow with the real overlays and platform.
void installWorkflowFactory();
// Creates the resident services that must exist from the start (the global shortcut, the
// resource checker, launch at login) and starts the launch check.
void startServices();
// The whole life of the process: hands a reopen to a copy that already runs, or starts
// and runs until "退出". Returns the exit status.
int run(QApplication &app);

} // namespace QuorvaneApp
