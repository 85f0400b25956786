#pragma once

#include <QString>
#include <QStringList>

// What one run of the capture command gave.
struct CaptureCommandResult {
    bool started = false;
    int exitStatus = 0;       // meaningful only when started; a crash counts as non-zero
    QString errorDescription; // why it could not start
    QString standardError;
};

// Runs the screen-capture helper as a child process and waits for it. The wait blocks
// the calling (main) thread: the selection road wants the file before it goes on.
class CaptureCommand
{
public:
    virtual ~CaptureCommand() = default;
    virtual CaptureCommandResult run(const QString &program, const QStringList &arguments) = 0;

    // The helper beside the application, or the one QUORVANE_CAPTURE_HELPER names.
    static QString helperPath();
};

class ProcessCaptureCommand final : public CaptureCommand
{
public:
    CaptureCommandResult run(const QString &program, const QStringList &arguments) override;
};
