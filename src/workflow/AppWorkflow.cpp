#include "workflow/AppWorkflow.h"

#include "workflow/TranslationResourceChecker.h"

using namespace Qt::StringLiterals;

namespace {
std::function<AppWorkflow *()> g_factory;
AppWorkflow *g_shared = nullptr;
} // namespace

AppWorkflow::AppWorkflow(Services services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_overlayStatus(u"空闲"_s)
    , m_translationStatus(u"等待中"_s)
{
}

AppWorkflow::~AppWorkflow()
{
    if (g_shared == this)
        g_shared = nullptr;
}

AppWorkflow &AppWorkflow::shared()
{
    if (!g_shared) {
        Q_ASSERT_X(g_factory, "AppWorkflow::shared", "the application installs the factory at start-up");
        g_shared = g_factory();
    }
    return *g_shared;
}

void AppWorkflow::setSharedFactory(std::function<AppWorkflow *()> factory)
{
    g_factory = std::move(factory);
}

void AppWorkflow::setShared(AppWorkflow *workflow)
{
    g_shared = workflow;
}

TranslationResourceChecker &AppWorkflow::resourceChecker() const
{
    return m_services.resourceChecker ? *m_services.resourceChecker : TranslationResourceChecker::shared();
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
