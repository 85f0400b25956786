#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QLocalSocket;
class QSocketNotifier;

// One running copy per user. The first copy listens on a per-user local socket; a later
// start hands it one request from a fixed set and ends. Anything else on the socket is
// ignored, and a peer that sends no whole line soon is dropped: the socket keeps listening
// whatever its peers do.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // What a later start can ask of the running copy: a plain start reopens it; the others
    // are the tray menu's three commands, for desktops without a tray.
    enum class Request { reopen, startSelection, openSettings, quit };
    Q_ENUM(Request)

    // socketPath empty: the user's default (defaultSocketPath()). With no default either,
    // this copy runs on its own.
    explicit SingleInstance(const QString &socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy runs and has been handed `request`: this process should end.
    // Otherwise this copy now listens (a socket left by a crashed copy is replaced).
    bool handOffToRunningCopy(Request request = Request::reopen);
    // True when another copy runs and has been handed `request`; this copy never listens.
    bool tellRunningCopy(Request request);
    bool isListening() const;
    QString socketPath() const { return m_socketPath; }

    // quorvane.socket in the user's private runtime folder ($XDG_RUNTIME_DIR, or one made
    // for the user in the temporary folder); empty when there is none only the user owns.
    static QString defaultSocketPath();

Q_SIGNALS:
    void requested(SingleInstance::Request request);

private:
    bool send(Request request) const;
    void listen();
    void acceptConnections();
    void serve(int descriptor);
    void readRequest(QLocalSocket *peer);
    void drop(QLocalSocket *peer);

    QString m_socketPath;
    int m_listener = -1;
    QSocketNotifier *m_acceptNotifier = nullptr;
    // The socket file this copy made, told apart from one another copy put in its place.
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
    // Peers whose line has not come yet, the longest waiting first.
    QList<QLocalSocket *> m_waiting;
};
