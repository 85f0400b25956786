#pragma once

// Stand-ins for the capture command and the text recognizer, recording what the
// workflow asked of them.

#include "platform/CaptureCommand.h"
#include "platform/TextRecognizer.h"

#include <QFile>
#include <QImage>
#include <QList>
#include <QStringList>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

class FakeCaptureCommand : public CaptureCommand
{
public:
    // Started ahead, it runs as run() would once released; unreleased it counts as called off.
    class Pending : public PendingCapture
    {
    public:
        Pending(FakeCaptureCommand &owner, QString program, QStringList arguments)
            : m_owner(owner)
            , m_program(std::move(program))
            , m_arguments(std::move(arguments))
        {
        }
        ~Pending() override
        {
            if (!m_released)
                ++m_owner.calledOff;
        }
        const QStringList &arguments() const override { return m_arguments; }
        QCoro::Task<CaptureCommandResult> release(Clock &clock, Clock::Duration limit) override
        {
            m_released = true;
            return m_owner.run(m_program, m_arguments, clock, limit);
        }

    private:
        FakeCaptureCommand &m_owner;
        QString m_program;
        QStringList m_arguments;
        bool m_released = false;
    };

    void endAll() override { ++endedAll; }

    std::unique_ptr<PendingCapture> start(const QString &program, const QStringList &arguments) override
    {
        if (!startsAhead)
            return nullptr;
        startedAhead.append(arguments);
        return std::make_unique<Pending>(*this, program, arguments);
    }

    enum class Behaviour { writeImage, cannotStart, exitNonZero, writeGarbage, writeNothing };

    // Ends at once.
    QCoro::Task<CaptureCommandResult> run(QString program, QStringList arguments, Clock &,
                                          Clock::Duration) override
    {
        co_return runNow(program, arguments);
    }

    CaptureCommandResult runNow(const QString &program, const QStringList &arguments)
    {
        programs.append(program);
        runs.append(arguments);
        const QString path = arguments.isEmpty() ? QString() : arguments.last();
        CaptureCommandResult result;
        switch (behaviour) {
        case Behaviour::cannotStart:
            result.errorDescription = startError;
            return result;
        case Behaviour::exitNonZero: {
            // A helper that dies half way may leave a partial file behind.
            QFile partial(path);
            if (partial.open(QIODevice::WriteOnly))
                partial.write("\x89PNG");
            result.started = true;
            result.exitStatus = exitStatus;
            result.standardError = QStringLiteral("quorvane-capture: cannot connect to the X server");
            return result;
        }
        case Behaviour::writeGarbage: {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("not a picture at all");
            break;
        }
        case Behaviour::writeImage:
            image.save(path, "PNG");
            break;
        case Behaviour::writeNothing:
            break;
        }
        result.started = true;
        return result;
    }

    Behaviour behaviour = Behaviour::writeImage;
    QImage image = [] {
        QImage white(120, 40, QImage::Format_RGB32);
        white.fill(Qt::white);
        return white;
    }();
    int exitStatus = 3;
    QString startError = QStringLiteral("execve: No such file or directory");
    QStringList programs;
    QList<QStringList> runs; // what was run or released, in order
    bool startsAhead = false;
    QList<QStringList> startedAhead;
    int calledOff = 0;
    int endedAll = 0;
};

class FakeTextRecognizer : public TextRecognizer
{
public:
    // Ends at once, unless the test holds the readings: then each goes on until the test
    // lets go or the reading is stopped, and the main loop serves events meanwhile.
    QCoro::Task<TextRecognitionResult> recognize(QString filePath, std::stop_token stop) override
    {
        paths.append(filePath);
        fileExistedWhenRead.append(QFile::exists(filePath));
        ++readingsUnderWay;
        while (holdsReadings && !stop.stop_requested())
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        --readingsUnderWay;
        if (stop.stop_requested())
            ++stopped;
        co_return TextRecognitionResult{observations, error};
    }
    void prepare() override { ++prepared; }

    // A line as the recognizer reports it: box with the origin at the bottom left.
    static TextObservation line(const QString &text, const QRectF &bottomLeftBox)
    {
        return {text, bottomLeftBox};
    }

    QList<TextObservation> observations;
    std::optional<QString> error;
    QStringList paths;
    QList<bool> fileExistedWhenRead;
    int prepared = 0;
    bool holdsReadings = false;
    int readingsUnderWay = 0;
    int stopped = 0;
};
