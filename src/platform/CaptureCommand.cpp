#include "platform/CaptureCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QProcess>

#include <algorithm>
#include <coroutine>

using namespace Qt::StringLiterals;

QString CaptureCommand::helperPath()
{
    const QString overridden = qEnvironmentVariable("QUORVANE_CAPTURE_HELPER");
    if (!overridden.isEmpty())
        return overridden;
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"quorvane-capture"_s);
}

namespace {

// Resumes the waiting coroutine when the process has ended or when `limit` has passed on
// the clock, whichever comes first. Both guards live in the coroutine frame, so a frame
// destroyed mid-wait takes its pending wake-ups with it.
class EndWithin
{
public:
    EndWithin(QProcess &process, Clock &clock, Clock::Duration limit)
        : m_process(process)
        , m_clock(clock)
        , m_limit(limit)
    {
    }

    bool await_ready() const { return m_process.state() == QProcess::NotRunning; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_onEnd = std::make_unique<QObject>();
        m_onLimit = std::make_unique<QObject>();
        // Queued: the one who waits may delete the process, never from inside its own signal.
        QObject::connect(
            &m_process, &QProcess::finished, m_onEnd.get(),
            [this, waiting] {
                m_onLimit.reset();
                waiting.resume();
            },
            Qt::QueuedConnection);
        m_clock.callAfter(m_limit, m_onLimit.get(), [this, waiting] {
            m_onEnd.reset();
            waiting.resume();
        });
    }
    // Whether it has ended.
    bool await_resume() const { return m_process.state() == QProcess::NotRunning; }

private:
    QProcess &m_process;
    Clock &m_clock;
    Clock::Duration m_limit;
    std::unique_ptr<QObject> m_onEnd;
    std::unique_ptr<QObject> m_onLimit;
};

// Kills a helper that is still running and leaves it to end on its own: whatever holds it
// up, nobody waits for it again. The application keeps it until it has ended.
void letGo(std::unique_ptr<QProcess> process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    QProcess *running = process.release();
    running->setParent(QCoreApplication::instance());
    QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
    running->kill();
}

// How a started helper ended, once it has or once `limit` has passed.
QCoro::Task<CaptureCommandResult> finished(std::unique_ptr<QProcess> process, Clock &clock,
                                           Clock::Duration limit)
{
    CaptureCommandResult result;
    result.started = true;
    if (!co_await EndWithin(*process, clock, limit)) {
        result.timedOut = true;
        result.exitStatus = -1;
        letGo(std::move(process));
        co_return result;
    }
    result.standardError = QString::fromLocal8Bit(process->readAllStandardError());
    if (process->exitStatus() == QProcess::CrashExit)
        result.exitStatus = -1;
    else
        result.exitStatus = process->exitCode();
    co_return result;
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
        // Unreleased, it has grabbed nothing and may simply go.
        if (m_process)
            letGo(std::move(m_process));
    }

    const QStringList &arguments() const override { return m_arguments; }

    QCoro::Task<CaptureCommandResult> release(Clock &clock, Clock::Duration limit) override
    {
        // A helper that has already ended (it could not reach the X server) reports as
        // it would have at this moment.
        m_process->write("\n");
        m_process->closeWriteChannel();
        return finished(std::move(m_process), clock, limit);
    }

private:
    std::unique_ptr<QProcess> m_process;
    QStringList m_arguments;
};

} // namespace

bool ProcessCaptureCommand::startHelper(QProcess &process, const QString &program,
                                        const QStringList &arguments)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    m_helpers.removeAll(nullptr);
    m_helpers.append(&process);
    return true;
}

void ProcessCaptureCommand::endAll()
{
    for (const QPointer<QProcess> &helper : std::as_const(m_helpers)) {
        if (!helper || helper->state() == QProcess::NotRunning)
            continue;
        helper->kill();
        helper->waitForFinished();
    }
    m_helpers.clear();
}

QCoro::Task<CaptureCommandResult> ProcessCaptureCommand::run(QString program, QStringList arguments,
                                                             Clock &clock, Clock::Duration limit)
{
    auto process = std::make_unique<QProcess>();
    process->setStandardInputFile(QProcess::nullDevice());
    if (!startHelper(*process, program, arguments)) {
        CaptureCommandResult result;
        result.errorDescription = process->errorString();
        co_return result;
    }
    co_return co_await finished(std::move(process), clock, limit);
}

std::unique_ptr<PendingCapture> ProcessCaptureCommand::start(const QString &program,
                                                             const QStringList &arguments)
{
    QStringList waiting = arguments;
    waiting.insert(std::max<qsizetype>(0, waiting.size() - 1), u"-w"_s);
    auto process = std::make_unique<QProcess>();
    if (!startHelper(*process, program, waiting))
        return nullptr;
    return std::make_unique<ProcessPendingCapture>(std::move(process), arguments);
}
