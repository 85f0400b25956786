#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
// A later start sends its line as soon as it is connected, and gives up on each step after
// handOffTimeoutMs; a peer silent for as long is dropped.
constexpr int silentPeerLimitMs = handOffTimeoutMs;
// Peers waiting for their line at once; one more pushes out the one waiting longest, so
// that a crowd of silent peers neither holds this process's descriptors nor keeps a
// request waiting behind it.
constexpr qsizetype mostWaitingPeers = 16;
// When a connection cannot be taken (no descriptor or memory left), the next try is this
// far off; the connections wait in the queue meanwhile.
constexpr int acceptRetryMs = 100;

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

SingleInstance::~SingleInstance()
{
    if (m_listener < 0)
        return;
    delete m_acceptNotifier;
    ::close(m_listener);
    // Only the file this copy made: a copy started after it may listen there now.
    const QByteArray path = QFile::encodeName(m_socketPath);
    struct stat file {
    };
    if (::lstat(path.constData(), &file) == 0 && quint64(file.st_dev) == m_fileDevice
        && quint64(file.st_ino) == m_fileInode)
        ::unlink(path.constData());
}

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
    return m_listener >= 0;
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
    QFile::remove(m_socketPath);
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto fail = [&](const char *step) {
        qWarning("Quorvane: cannot listen on %s: %s: %s", qPrintable(m_socketPath), step,
                 std::strerror(errno));
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
    };
    if (std::size_t(path.size()) >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return fail("bind");
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0)
        return fail("socket");
    if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
        return fail("bind");
    // For the user alone, before anyone can connect.
    struct stat file {
    };
    if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::lstat(path.constData(), &file) != 0) {
        fail("chmod");
        QFile::remove(m_socketPath);
        return;
    }
    if (::listen(m_listener, SOMAXCONN) != 0) {
        fail("listen");
        QFile::remove(m_socketPath);
        return;
    }
    m_fileDevice = quint64(file.st_dev);
    m_fileInode = quint64(file.st_ino);
    m_acceptNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
}

// The connections are taken here rather than by QLocalServer, which stops listening for
// good, and removes the socket file, the first time it cannot take one.
void SingleInstance::acceptConnections()
{
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            serve(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_acceptNotifier->setEnabled(false);
            QTimer::singleShot(acceptRetryMs, m_acceptNotifier,
                               [notifier = m_acceptNotifier] { notifier->setEnabled(true); });
        }
        return;
    }
}

void SingleInstance::serve(int descriptor)
{
    auto *peer = new QLocalSocket(this);
    if (!peer->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete peer;
        return;
    }
    m_waiting.append(peer);
    connect(peer, &QLocalSocket::disconnected, this, [this, peer] { drop(peer); });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readRequest(peer); });
    QTimer::singleShot(silentPeerLimitMs, peer, [this, peer] { drop(peer); });
    if (m_waiting.size() > mostWaitingPeers)
        drop(m_waiting.constFirst());
    // A later start has mostly sent its line by the time it is taken: it is read at once,
    // before the next connections could push it out.
    peer->waitForReadyRead(0);
}

void SingleInstance::readRequest(QLocalSocket *peer)
{
    // A peer gets one short line; anything longer or not in the vocabulary is dropped.
    if (!peer->canReadLine() && peer->bytesAvailable() < longestMessage)
        return;
    // readLine() keeps one byte of its limit for a terminating zero.
    const QByteArray line = peer->readLine(longestMessage + 1);
    drop(peer);
    if (const std::optional<Request> request = requestOf(line))
        Q_EMIT requested(*request);
}

void SingleInstance::drop(QLocalSocket *peer)
{
    if (!m_waiting.removeOne(peer))
        return;
    peer->disconnect(this);
    peer->abort();
    peer->deleteLater();
}
