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
    // socketPath empty: the user's default (defaultSocketPath()). With no default either,
    // this copy runs on its own.
    explicit SingleInstance(const QString &socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy runs and has been handed the reopen: this process should end.
    // Otherwise this copy now listens (a socket left by a crashed copy is replaced).
    bool handOffToRunningCopy();
    bool isListening() const;
    QString socketPath() const { return m_socketPath; }

    // quorvane.socket in the user's private runtime folder ($XDG_RUNTIME_DIR, or one made
    // for the user in the temporary folder); empty when there is none only the user owns.
    static QString defaultSocketPath();

Q_SIGNALS:
    void reopenRequested();

private:
    bool sendReopen() const;
    void acceptConnections();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
