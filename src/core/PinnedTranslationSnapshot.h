#pragma once

#include "core/WorkflowTypes.h"

// What a pinned card shows and starts with. `frame` is the card's first frame in global
// screen coordinates and its unscaled size; `isExpanded` is always false when the pin
// operation builds it.
struct PinnedTranslationSnapshot {
    QString sourceText;
    QString translatedText;
    QList<OverlayTextSegment> sourceSegments;
    QList<OverlayTextSegment> translatedSegments;
    QRectF frame;
    bool prefersLightText = false;
    bool startsWithTranslation = true;
    bool isExpanded = false;
};
