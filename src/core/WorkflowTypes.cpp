/*
 * Each segment built from text and a rectangle gets a random identifier.
 */
#include "core/WorkflowTypes.h"

using namespace Qt::StringLiterals;

OverlayTextSegment::OverlayTextSegment(QString segmentText, QRectF segmentRect)
    : id(QUuid::createUuid())
    , text(std::move(segmentText))
    , rect(segmentRect)
{
}
