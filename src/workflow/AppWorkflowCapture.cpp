// Screen capture, text recognition and brightness.
#include "workflow/AppWorkflow.h"

// Filled in with the capture and recognition.
CaptureOutcome AppWorkflow::captureImage(const QRectF &) { return {}; }
std::optional<ScreenInfo> AppWorkflow::screen(const QRectF &) const { return std::nullopt; }
CaptureOutcome AppWorkflow::captureVisibleScreenImage(const QRect &) { return {}; }
RecognitionOutcome AppWorkflow::recognizeText(const QString &) { return {}; }
QString AppWorkflow::joinedText(const QList<OverlayTextSegment> &) { return {}; }
double AppWorkflow::averageLuminance(const QImage &) { return 1.0; }
void AppWorkflow::removeTemporaryFile(const QString &) {}
