#include "platform/CaptureCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

using namespace Qt::StringLiterals;

QString CaptureCommand::helperPath()
{
    const QString overridden = qEnvironmentVariable("QUORVANE_CAPTURE_HELPER");
    if (!overridden.isEmpty())
        return overridden;
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"quorvane-capture"_s);
}

CaptureCommandResult ProcessCaptureCommand::run(const QString &program, const QStringList &arguments)
{
    CaptureCommandResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        result.errorDescription = process.errorString();
        return result;
    }
    result.started = true;
    process.waitForFinished(-1);
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitStatus() == QProcess::CrashExit)
        result.exitStatus = -1;
    else
        result.exitStatus = process.exitCode();
    return result;
}
