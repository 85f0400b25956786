/*
 * Each text-and-rect construction draws a new UUID, so otherwise identical segments compare
 * unequal.
 */
#include "workflow/WorkflowTypes.h"

using namespace Qt::StringLiterals;

OverlayTextSegment::OverlayTextSegment(QString text, QRectF rect)
    : id(QUuid::createUuid())
    , text(std::move(text))
    , rect(rect)
{
}
