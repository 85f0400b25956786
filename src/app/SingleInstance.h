#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running copy per user. The first copy listens on a per-user local socket; a later
// start hands "reopen" to it and ends. Any other message on the socket is ignored.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // socketPath empty: the user's default (defaultSocketPath()).
    explicit SingleInstance(const QString &socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy runs and has been handed the reopen: this process should end.
    // Otherwise this copy now listens (a socket left by a crashed copy is replaced).
    bool handOffToRunningCopy();
    bool isListening() const;
    QString socketPath() const { return m_socketPath; }

    // $XDG_RUNTIME_DIR/quorvane.socket, or a name with the user id in the temporary folder.
    static QString defaultSocketPath();

Q_SIGNALS:
    void reopenRequested();

private:
    bool sendReopen() const;
    void acceptConnections();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
