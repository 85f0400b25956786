#pragma once

#include "core/WorkflowTypes.h"
#include "platform/TextRecognizer.h"

#include <QList>

// The recognizer's lines as a selection shows them: each best reading trimmed, lines
// without one or of only spaces dropped, boxes turned to a top-left origin (still
// fractions of the image), in reading order: upper line first, and left first for two
// lines whose tops lie within 0.012 of the image height. Lines that tie keep the
// recognizer's order.
QList<OverlayTextSegment> linesInReadingOrder(const QList<TextObservation> &observations);
