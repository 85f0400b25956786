/*
 * Builds the workflow from its collaborators, checks that each one was handed in, and sets the two
 * statuses it starts with. The destructor abandons any selections still under way. The setters are
 * the only writers of the published state shown here; each one stores the value and then emits the
 * matching change signal, so observers always read the new value when the signal arrives.
 */
#include "workflow/AppWorkflow.h"

#include "platform/SharedInstance.h"

using namespace Qt::StringLiterals;

namespace {

// A workflow missing a collaborator would fail only on the road that needs it, so it
// fails here, where the services are put together.
void requireAll(const AppWorkflow::Services &s)
{
    // Pairs each collaborator with its name so the fatal message can say which one is missing; the
    // pointers are only tested against null, hence the untyped const void *.
    const std::pair<const void *, const char *> fields[] = {
        {s.overlayController, "overlayController"},
        {s.resultController, "resultController"},
        {s.pinnedResultController, "pinnedResultController"},
        {s.captureCommand, "captureCommand"},
        {s.textRecognizer, "textRecognizer"},
        {s.resourceChecker, "resourceChecker"},
        {s.connectivityMonitor, "connectivityMonitor"},
        {s.deepSeekTranslator, "deepSeekTranslator"},
        {s.settings, "settings"},
        {s.keyStore, "keyStore"},
        {s.alerts, "alerts"},
        {s.pasteboard, "pasteboard"},
        {s.screens, "screens"},
        {s.display, "display"},
        {s.permissions, "permissions"},
        {s.localEngine, "localEngine"},
        {s.clock, "clock"},
    };
    // Stops at the first missing field, so a set of services with several gaps reports only the
    // one listed earliest.
    for (const auto &[field, name] : fields) {
        if (!field)
            qFatal("AppWorkflow: no %s handed in", name);
    }
}

} // namespace

// The statuses start as fixed texts rather than empty, so the overlay has something to show before
// the first selection.
AppWorkflow::AppWorkflow(Services services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_overlayStatus(u"空闲"_s)
    , m_translationStatus(u"等待中"_s)
{
    // Runs on the stored copy, before the constructor returns and before any caller can connect a
    // signal or start a selection.
    requireAll(m_services);
}

AppWorkflow::~AppWorkflow()
{
    // Any selection still capturing or reading stops here, and its picture is removed from disk,
    // before the members it relies on are destroyed.
    abandonSelections();
}

AppWorkflow &AppWorkflow::shared()
{
    return SharedInstance<AppWorkflow>::get();
}

void AppWorkflow::setOverlayStatus(const QString &value)
{
    m_overlayStatus = value;
    Q_EMIT overlayStatusChanged();
}

void AppWorkflow::setSourceText(const QString &value)
{
    m_sourceText = value;
    Q_EMIT sourceTextChanged();
}

void AppWorkflow::setTranslatedText(const QString &value)
{
    m_translatedText = value;
    Q_EMIT translatedTextChanged();
}

void AppWorkflow::setSourceSegments(const QList<OverlayTextSegment> &value)
{
    m_sourceSegments = value;
    Q_EMIT sourceSegmentsChanged();
}

void AppWorkflow::setTranslatedSegments(const QList<OverlayTextSegment> &value)
{
    m_translatedSegments = value;
    Q_EMIT translatedSegmentsChanged();
}

void AppWorkflow::setTranslationStatus(const QString &value)
{
    m_translationStatus = value;
    Q_EMIT translationStatusChanged();
}

void AppWorkflow::setLastSelectionRect(const std::optional<QRectF> &value)
{
    m_lastSelectionRect = value;
    Q_EMIT lastSelectionRectChanged();
}

void AppWorkflow::setLastErrorMessage(const QString &value)
{
    m_lastErrorMessage = value;
    Q_EMIT lastErrorMessageChanged();
}

void AppWorkflow::setTranslationRequest(const std::optional<TranslationRequest> &value)
{
    m_translationRequest = value;
    Q_EMIT translationRequestChanged();
}

void AppWorkflow::setPrefersLightResultText(bool value)
{
    m_prefersLightResultText = value;
    Q_EMIT prefersLightResultTextChanged();
}

void AppWorkflow::setActiveResultProvider(TranslationProvider value)
{
    m_activeResultProvider = value;
    Q_EMIT activeResultProviderChanged();
}

void AppWorkflow::setProviderSwitchInFlight(const std::optional<TranslationProvider> &value)
{
    m_providerSwitchInFlight = value;
    Q_EMIT providerSwitchInFlightChanged();
}
