// Screen capture, text recognition and brightness.
#include "workflow/AppWorkflow.h"

#include "platform/CaptureCommand.h"
#include "platform/CaptureFolder.h"
#include "platform/Clock.h"
#include "platform/DisplayServer.h"
#include "platform/RecognizedLines.h"
#include "platform/TextRecognizer.h"

#include <QFile>
#include <QImageReader>

#include <cmath>

using namespace Qt::StringLiterals;

// Chooses by the rectangle's centre first, then falls back to any screen the rectangle touches,
// both in the order the provider lists them. For example, a selection lying mostly on the second
// screen, with its centre there, gets the second screen even if it also overlaps the first.
std::optional<ScreenInfo> AppWorkflow::screen(const QRectF &rect) const
{
    const QList<ScreenInfo> screens = m_services.screens->screens();
    const QPointF mid = rect.center();
    for (const ScreenInfo &s : screens) {
        if (Coordinates::mouseInRect(mid, s.frame))
            return s;
    }
    for (const ScreenInfo &s : screens) {
        if (Coordinates::intersects(s.frame, rect))
            return s;
    }
    return std::nullopt;
}

namespace {

// Builds the helper's command line: -x, then -R with the integral rectangle, then an optional -S
// scale, then the file path. For example, (10,20,300,40) at ratio 2 gives -x -R10,20,300,40 -S2
// path. A ratio of 1, zero, a negative ratio or a non-finite one adds no -S.
QStringList captureArguments(const QRect &captureRect, double devicePixelRatio, const QString &filePath)
{
    QStringList arguments{
        u"-x"_s,
        u"-R%1,%2,%3,%4"_s.arg(captureRect.x())
            .arg(captureRect.y())
            .arg(captureRect.width())
            .arg(captureRect.height()),
    };
    // The rectangle stays in points; a scaled desktop tells the helper its pixels per point.
    if (std::isfinite(devicePixelRatio) && devicePixelRatio > 0 && !qFuzzyCompare(devicePixelRatio, 1.0))
        arguments.append(u"-S"_s + QString::number(devicePixelRatio));
    // The path must stay the last argument, because captureVisibleScreenImage recovers a started
    // helper's file name from there.
    arguments.append(filePath);
    return arguments;
}

} // namespace

// The rectangle is converted relative to the first listed screen's frame, which serves as the
// capture origin, while the pixel ratio comes from the screen that holds the selection.
std::optional<std::pair<QRect, double>> AppWorkflow::captureTarget(const QRectF &rect) const
{
    const std::optional<ScreenInfo> holder = screen(rect);
    if (!holder)
        return std::nullopt;
    const QList<ScreenInfo> screens = m_services.screens->screens();
    const QRectF primaryFrame = screens.isEmpty() ? QRectF() : screens.first().frame;
    const QRect captureRect =
        Coordinates::integral(Coordinates::globalToCapture(rect, primaryFrame)).toRect();
    return std::pair{captureRect, holder->devicePixelRatio};
}

std::unique_ptr<PendingCapture> AppWorkflow::startCaptureAhead(const QRectF &rect)
{
    const auto target = captureTarget(rect);
    if (!target)
        return nullptr;
    const QString filePath = CaptureFolder::newFilePath();
    if (filePath.isEmpty())
        return nullptr;
    // The file is recorded before the helper starts, so abandoning the selection can remove it
    // even if the capture never finishes.
    noteTemporaryFile(filePath);
    return m_services.captureCommand->start(CaptureCommand::helperPath(),
                                            captureArguments(target->first, target->second, filePath));
}

QCoro::Task<CaptureOutcome> AppWorkflow::captureImage(QRectF rect, std::unique_ptr<PendingCapture> ahead)
{
    const auto target = captureTarget(rect);
    // No screen holds the selection, so the outcome has neither a result nor an error, which
    // callers treat as nothing captured.
    if (!target)
        co_return CaptureOutcome{};
    CaptureOutcome outcome =
        co_await captureVisibleScreenImage(target->first, target->second, std::move(ahead));
    if (outcome.result)
        outcome.result->captureRect = target->first;
    co_return outcome;
}

QCoro::Task<CaptureOutcome> AppWorkflow::captureVisibleScreenImage(QRect captureRect, double devicePixelRatio,
                                                                   std::unique_ptr<PendingCapture> ahead)
{
    // A helper started ahead keeps its file name; it serves only for the same picture.
    QString filePath = ahead && !ahead->arguments().isEmpty() ? ahead->arguments().last() : QString();
    if (filePath.isEmpty()) {
        QString folderError;
        filePath = CaptureFolder::newFilePath(&folderError);
        if (filePath.isEmpty())
            co_return CaptureOutcome{std::nullopt,
                                     WorkflowError{u"Quorvane.CaptureLaunch"_s, 0, folderError}};
        noteTemporaryFile(filePath);
    }
    const QStringList arguments = captureArguments(captureRect, devicePixelRatio, filePath);
    // Arguments that differ in the rectangle, the scale or the path mean the helper was started
    // for another picture; dropping it calls it off. A fresh run then still writes to the ahead's
    // file name, which is already recorded.
    if (ahead && ahead->arguments() != arguments)
        ahead.reset();
    Clock &clock = *m_services.clock;
    CaptureCommandResult run;
    if (ahead)
        run = co_await ahead->release(clock, captureTimeLimit);
    else
        run = co_await m_services.captureCommand->run(CaptureCommand::helperPath(), arguments, clock,
                                                      captureTimeLimit);
    // A timeout is checked first and ends like an unreadable picture: no result and no error, with
    // the file removed.
    if (run.timedOut) {
        removeTemporaryFile(filePath);
        co_return CaptureOutcome{};
    }
    if (!run.started) {
        removeTemporaryFile(filePath);
        co_return CaptureOutcome{std::nullopt,
                                 WorkflowError{u"Quorvane.CaptureLaunch"_s, 0, run.errorDescription}};
    }
    // The helper's exit status becomes the error code, so callers can tell capture failures apart.
    if (run.exitStatus != 0) {
        removeTemporaryFile(filePath);
        co_return CaptureOutcome{
            std::nullopt, WorkflowError{u"Quorvane.Capture"_s, run.exitStatus, u"系统截图命令执行失败。"_s}};
    }
    QImageReader reader(filePath);
    QImage image = reader.read();
    if (image.isNull()) {
        removeTemporaryFile(filePath);
        co_return CaptureOutcome{};
    }
    const QList<ScreenInfo> screens = m_services.screens->screens();
    m_services.display->compareScreenPictureWithCapture(captureRect, image,
                                                        screens.isEmpty() ? QRectF() : screens.first().frame);
    // On success the file stays on disk and stays recorded, so it can be read for recognition;
    // removing it is left to the caller.
    co_return CaptureOutcome{CaptureResult{std::move(image), captureRect, filePath}, std::nullopt};
}

// The stop token goes straight to the recognizer. A recognizer error becomes code 1; otherwise the
// observations are put in reading order, which may give no lines at all.
QCoro::Task<RecognitionOutcome> AppWorkflow::recognizeText(QString filePath, std::stop_token stop)
{
    const TextRecognitionResult recognised = co_await m_services.textRecognizer->recognize(filePath, stop);
    if (recognised.error)
        co_return RecognitionOutcome{{}, WorkflowError{u"Quorvane.Recognition"_s, 1, *recognised.error}};
    co_return RecognitionOutcome{linesInReadingOrder(recognised.observations), std::nullopt};
}

// Joins the lines with newlines, so two lines "a" and "b" give "a\nb", and no lines give an empty
// string.
QString AppWorkflow::joinedText(const QList<OverlayTextSegment> &segments)
{
    QStringList texts;
    texts.reserve(segments.size());
    for (const OverlayTextSegment &segment : segments)
        texts.append(segment.text);
    return texts.join(u'\n');
}

// A null image counts as fully bright, 1.0. Otherwise the image is averaged down to one pixel and
// its red, green and blue are weighted 0.299, 0.587 and 0.114, so white gives 1.0 and mid grey
// (128) gives about 0.502. Because the pixel is premultiplied, a partly transparent image reads
// darker.
double AppWorkflow::averageLuminance(const QImage &image)
{
    if (image.isNull())
        return 1.0;
    // Area averaging of the whole image into one pixel; nothing visits the pixels here.
    const QImage pixel = image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixel.isNull())
        return 1.0;
    const uchar *bytes = pixel.constBits();
    const double red = bytes[0] / 255.0;
    const double green = bytes[1] / 255.0;
    const double blue = bytes[2] / 255.0;
    return 0.299 * red + 0.587 * green + 0.114 * blue;
}

// This is a set, so recording the same path twice leaves a single entry.
void AppWorkflow::noteTemporaryFile(const QString &filePath)
{
    m_temporaryFiles.insert(filePath);
}

// The path is forgotten even when the file could not be deleted, so each path is removed at most
// once.
void AppWorkflow::removeTemporaryFile(const QString &filePath)
{
    if (filePath.isEmpty())
        return;
    QFile::remove(filePath);
    m_temporaryFiles.remove(filePath);
}
