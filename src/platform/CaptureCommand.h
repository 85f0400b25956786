#pragma once

#include "platform/Clock.h"

#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

// What one run of the capture command gave.
struct CaptureCommandResult {
    bool started = false;
    int exitStatus = 0; // meaningful only when started; a crash counts as non-zero
    QString errorDescription; // why it could not start
    QString standardError;
    // It did not end within its time and was killed; it may have written nothing.
    bool timedOut = false;
};

// A run of the helper started ahead of the moment of its picture: loaded and connected to
// the X server, it grabs only once released. Dropping it unreleased calls the capture off
// (the helper ends without a file).
class PendingCapture
{
public:
    virtual ~PendingCapture() = default;
    // What it was started with; the file path is the last.
    virtual const QStringList &arguments() const = 0;
    // Lets it grab now and waits for it to end, as CaptureCommand::run() does.
    virtual QCoro::Task<CaptureCommandResult> release(Clock &clock, Clock::Duration limit) = 0;
};

// Runs the screen-capture helper as a child process and waits for it to end, at most
// `limit` on `clock`: a helper that hangs (a stalled X server, a stuck process) is killed
// then and reported as timed out. The main thread serves events meanwhile.
class CaptureCommand
{
public:
    virtual ~CaptureCommand() = default;
    virtual QCoro::Task<CaptureCommandResult> run(QString program, QStringList arguments, Clock &clock,
                                                  Clock::Duration limit) = 0;
    // Starts the helper with `arguments` now, to grab when released; none when it cannot
    // start ahead, and the capture then runs at its moment.
    virtual std::unique_ptr<PendingCapture> start(const QString &program, const QStringList &arguments)
    {
        Q_UNUSED(program);
        Q_UNUSED(arguments);
        return nullptr;
    }
    // Ends every helper still running, and waits until each has: the application quits.
    // Nothing by default.
    virtual void endAll() { }

    // The helper beside the application, or the one QUORVANE_CAPTURE_HELPER names.
    static QString helperPath();
};

class ProcessCaptureCommand final : public CaptureCommand
{
public:
    QCoro::Task<CaptureCommandResult> run(QString program, QStringList arguments, Clock &clock,
                                          Clock::Duration limit) override;
    // Adds "-w" before the path: the helper waits for a line on its input.
    std::unique_ptr<PendingCapture> start(const QString &program, const QStringList &arguments) override;
    // Kills them: a helper writes nothing once the application has let go of its file.
    void endAll() override;

private:
    // Starts a helper this command will end with endAll(); false when it could not start.
    bool startHelper(QProcess &process, const QString &program, const QStringList &arguments);

    QList<QPointer<QProcess>> m_helpers;
};
