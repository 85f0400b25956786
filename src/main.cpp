#include "app/QuorvaneApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return QuorvaneApp::run(app);
}
