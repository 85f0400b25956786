#pragma once

#include "workflow/AppWorkflow.h"

// A workflow whose published state a test can set directly, to stage what a selection
// would have produced.
class StagedWorkflow : public AppWorkflow
{
public:
    using AppWorkflow::AppWorkflow;
    using AppWorkflow::setActiveResultProvider;
    using AppWorkflow::setLastSelectionRect;
    using AppWorkflow::setPrefersLightResultText;
    using AppWorkflow::setProviderSwitchInFlight;
    using AppWorkflow::setSourceSegments;
    using AppWorkflow::setSourceText;
    using AppWorkflow::setTranslatedSegments;
    using AppWorkflow::setTranslatedText;
    using AppWorkflow::setTranslationRequest;

    // A recognised selection of these lines, stacked top to bottom.
    void setSelection(const QStringList &lines)
    {
        QList<OverlayTextSegment> segments;
        for (qsizetype i = 0; i < lines.size(); ++i)
            segments.append(OverlayTextSegment(lines.at(i), QRectF(0.05, 0.1 + 0.25 * i, 0.9, 0.2)));
        setSourceText(lines.join(u'\n'));
        setSourceSegments(segments);
    }
};
