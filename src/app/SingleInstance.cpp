#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

const QByteArray reopenMessage = "reopen\n";
constexpr int handOffTimeoutMs = 3000;

} // namespace

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : socketPath)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    // Without $XDG_RUNTIME_DIR, Qt makes runtime-<user> in the temporary folder with mode
    // 0700, and names none that is a link, another user's, or open to others.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(u"quorvane.socket"_s);
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::sendReopen() const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(handOffTimeoutMs))
        return false;
    socket.write(reopenMessage);
    if (!socket.waitForBytesWritten(handOffTimeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(handOffTimeoutMs);
    return true;
}

bool SingleInstance::handOffToRunningCopy()
{
    if (m_socketPath.isEmpty()) {
        // A socket where others could listen or plant a lock would hand them our starts.
        qWarning(
            "Quorvane: no runtime folder of the user's own; starting without looking for a running copy");
        return false;
    }
    // Two copies starting at once must not both find the socket dead and both listen:
    // the look and the takeover happen under a lock.
    QLockFile lock(m_socketPath + u".lock"_s);
    lock.lock();
    if (sendReopen())
        return true;
    // Nobody answers: the socket file, if any, was left by a copy that is gone.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath))
        qWarning("Quorvane: cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return false;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A peer gets one short line; anything longer or different is dropped.
            if (!socket->canReadLine() && socket->bytesAvailable() < reopenMessage.size())
                return;
            const QByteArray line = socket->read(reopenMessage.size());
            socket->disconnectFromServer();
            if (line == reopenMessage)
                Q_EMIT reopenRequested();
        });
    }
}
