#include "app/QuorvaneApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QuorvaneApp::configure(app);
    QuorvaneApp::installWorkflowFactory();
    QuorvaneApp::startServices();
    return app.exec();
}
