#pragma once

#include <QNetworkInformation>
#include <QObject>

// Whether the machine has a usable network path, as one flag the online path reads before
// each translation. Reads true until the first reachability report arrives; without a
// reachability backend no report ever comes, so it stays true. Main thread only.
class ConnectivityMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
public:
    enum class Source {
        system, // reports come from the system's reachability backend
        manual, // reports come only through applyReachability (tests)
    };

    // The application's monitor, built at start-up.
    static ConnectivityMonitor &shared();

    explicit ConnectivityMonitor(Source source = Source::system, QObject *parent = nullptr);

    bool isOnline() const { return m_isOnline; }

    // One reachability report: Online or Site is online, Local or Disconnected offline;
    // Unknown says nothing and changes nothing. Every other report writes the flag and
    // notifies, also when the value stays the same.
    void applyReachability(QNetworkInformation::Reachability reachability);

Q_SIGNALS:
    void isOnlineChanged();

private:
    bool m_isOnline = true;
};
