#include "online/ConnectivityMonitor.h"

#include "platform/SharedInstance.h"

ConnectivityMonitor &ConnectivityMonitor::shared()
{
    return SharedInstance<ConnectivityMonitor>::get();
}

ConnectivityMonitor::ConnectivityMonitor(Source source, QObject *parent)
    : QObject(parent)
{
    if (source != Source::system)
        return;
    // Loaded by feature: the default loader only tries NetworkManager, which needs a
    // system bus; the glib backend works without one.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        return;
    // Reports are applied from the event loop, after the call that delivered them, and
    // never once this object is gone.
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            &ConnectivityMonitor::applyReachability, Qt::QueuedConnection);
    // The backend reports only changes; the state it already knows is the first report.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QNetworkInformation *current = QNetworkInformation::instance())
                applyReachability(current->reachability());
        },
        Qt::QueuedConnection);
}

void ConnectivityMonitor::applyReachability(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown:
        return;
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Site:
        m_isOnline = true;
        break;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Disconnected:
        m_isOnline = false;
        break;
    }
    Q_EMIT isOnlineChanged();
}
