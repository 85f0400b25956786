#pragma once

class QApplication;

// The application's start-up: the resident process, its shared services and the
// workflow's collaborators, wired in one place.
namespace QuorvaneApp {

// Configures the application object before anything else uses it.
void configure(QApplication &app);
// Installs the factory of the shared workflow with the real overlays and platform.
void installWorkflowFactory();
// Creates the resident services that must exist from the start (the global shortcut).
void startServices();

} // namespace QuorvaneApp
