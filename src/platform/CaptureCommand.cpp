#include "platform/CaptureCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <algorithm>

using namespace Qt::StringLiterals;

QString CaptureCommand::helperPath()
{
    const QString overridden = qEnvironmentVariable("QUORVANE_CAPTURE_HELPER");
    if (!overridden.isEmpty())
        return overridden;
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"quorvane-capture"_s);
}

namespace {

// Starts the helper, its output discarded; false when it could not start.
bool startHelper(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    return process.waitForStarted(-1);
}

// How a started helper ended, once it has.
CaptureCommandResult finished(QProcess &process)
{
    CaptureCommandResult result;
    result.started = true;
    process.waitForFinished(-1);
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitStatus() == QProcess::CrashExit)
        result.exitStatus = -1;
    else
        result.exitStatus = process.exitCode();
    return result;
}

class ProcessPendingCapture final : public PendingCapture
{
public:
    ProcessPendingCapture(std::unique_ptr<QProcess> process, QStringList arguments)
        : m_process(std::move(process))
        , m_arguments(std::move(arguments))
    {
    }

    ~ProcessPendingCapture() override
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            // Unreleased, it has grabbed nothing and may simply go.
            m_process->kill();
            m_process->waitForFinished(-1);
        }
    }

    const QStringList &arguments() const override { return m_arguments; }

    CaptureCommandResult release() override
    {
        // A helper that has already ended (it could not reach the X server) reports as
        // it would have at this moment.
        m_process->write("\n");
        m_process->closeWriteChannel();
        CaptureCommandResult result = finished(*m_process);
        m_process.reset();
        return result;
    }

private:
    std::unique_ptr<QProcess> m_process;
    QStringList m_arguments;
};

} // namespace

CaptureCommandResult ProcessCaptureCommand::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (!startHelper(process, program, arguments)) {
        CaptureCommandResult result;
        result.errorDescription = process.errorString();
        return result;
    }
    return finished(process);
}

std::unique_ptr<PendingCapture> ProcessCaptureCommand::start(const QString &program, const QStringList &arguments)
{
    QStringList waiting = arguments;
    waiting.insert(std::max<qsizetype>(0, waiting.size() - 1), u"-w"_s);
    auto process = std::make_unique<QProcess>();
    if (!startHelper(*process, program, waiting))
        return nullptr;
    return std::make_unique<ProcessPendingCapture>(std::move(process), arguments);
}
