#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Message {
    SingleInstance::Request request;
    QByteArrayView line;
};
// The whole vocabulary of the socket, one line each.
constexpr std::array<Message, 4> messages{{
    {SingleInstance::Request::reopen, "reopen\n"},
    {SingleInstance::Request::startSelection, "start\n"},
    {SingleInstance::Request::openSettings, "settings\n"},
    {SingleInstance::Request::quit, "quit\n"},
}};
constexpr qsizetype longestMessage =
    std::max_element(messages.begin(), messages.end(), [](const Message &a, const Message &b) {
        return a.line.size() < b.line.size();
    })->line.size();
constexpr int handOffTimeoutMs = 3000;

QByteArrayView lineOf(SingleInstance::Request request)
{
    return std::find_if(messages.begin(), messages.end(),
                        [request](const Message &m) { return m.request == request; })
        ->line;
}

std::optional<SingleInstance::Request> requestOf(QByteArrayView line)
{
    const auto found =
        std::find_if(messages.begin(), messages.end(), [line](const Message &m) { return m.line == line; });
    if (found == messages.end())
        return std::nullopt;
    return found->request;
}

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

bool SingleInstance::send(Request request) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(handOffTimeoutMs))
        return false;
    socket.write(lineOf(request).toByteArray());
    if (!socket.waitForBytesWritten(handOffTimeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(handOffTimeoutMs);
    return true;
}

bool SingleInstance::handOffToRunningCopy(Request request)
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
    if (send(request))
        return true;
    listen();
    return false;
}

bool SingleInstance::tellRunningCopy(Request request)
{
    if (m_socketPath.isEmpty())
        return false;
    // Under the lock, so a copy that is just starting is found once it listens.
    QLockFile lock(m_socketPath + u".lock"_s);
    lock.lock();
    return send(request);
}

void SingleInstance::listen()
{
    // Nobody answers: the socket file, if any, was left by a copy that is gone.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath))
        qWarning("Quorvane: cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A peer gets one short line; anything longer or not in the vocabulary is dropped.
            if (!socket->canReadLine() && socket->bytesAvailable() < longestMessage)
                return;
            // readLine() keeps one byte of its limit for a terminating zero.
            const QByteArray line = socket->readLine(longestMessage + 1);
            socket->disconnectFromServer();
            if (const std::optional<Request> request = requestOf(line))
                Q_EMIT requested(*request);
        });
    }
}
