#pragma once

// Stand-ins for the capture command and the text recognizer, recording what the
// workflow asked of them.

#include "platform/CaptureCommand.h"
#include "platform/TextRecognizer.h"

#include <QFile>
#include <QImage>
#include <QList>
#include <QStringList>

class FakeCaptureCommand : public CaptureCommand
{
public:
    enum class Behaviour { writeImage, cannotStart, exitNonZero, writeGarbage, writeNothing };

    CaptureCommandResult run(const QString &program, const QStringList &arguments) override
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
    QList<QStringList> runs;
};

class FakeTextRecognizer : public TextRecognizer
{
public:
    TextRecognitionResult recognize(const QString &filePath) override
    {
        paths.append(filePath);
        fileExistedWhenRead.append(QFile::exists(filePath));
        return {observations, error};
    }

    // A line as the recognizer reports it: box with the origin at the bottom left.
    static TextObservation line(const QString &text, const QRectF &bottomLeftBox)
    {
        return {text, bottomLeftBox};
    }

    QList<TextObservation> observations;
    std::optional<QString> error;
    QStringList paths;
    QList<bool> fileExistedWhenRead;
};
