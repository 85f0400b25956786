/*
 * Calls ProcessMemory::returnLargeBlocks before the QApplication exists, then exits with
 * QuorvaneApp::run's result.
 */
#include "app/QuorvaneApp.h"
#include "platform/ProcessMemory.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ProcessMemory::returnLargeBlocks();
    QApplication app(argc, argv);
    return QuorvaneApp::run(app);
}
