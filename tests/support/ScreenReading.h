#pragma once

// Reading what a test's X server shows, and driving it with xdotool while the application
// keeps serving its events.

#include "platform/TextRecognizer.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QTest>

// Recognised text compared without its spacing, which the recognizer may not keep.
inline QString withoutSpaces(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

// Runs xdotool and handles events until it ends; the caller QVERIFYs the result.
inline bool xdotoolServing(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // Meanwhile the application keeps handling the input it receives.
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The recognizer readScreen() reads with, one for the whole test process. A test that reads
// the screen starts it early (startInBackground), so its models load while the test sets up.
inline TesseractTextRecognizer &screenReader()
{
    // A card lies over a blurred picture of the text it replaces; sparse text mode reads the
    // sharp text without taking the blur for a line of its own.
    static TesseractTextRecognizer reader(TesseractTextRecognizer::PageSegmentation::sparseText);
    return reader;
}

// The lines the screen shows inside `area` (Qt coordinates), as the recognizer reads them;
// the picture is kept in `scratchDir`.
inline QString readScreen(const QRect &area, const QString &scratchDir)
{
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(scratchDir).filePath(QStringLiteral("screen.png"));
    if (!shot.save(path))
        return {};
    QStringList lines;
    for (const TextObservation &line : screenReader().recognize(path).observations)
        lines.append(line.topCandidate.value_or(QString()));
    return lines.join(u'\n');
}
