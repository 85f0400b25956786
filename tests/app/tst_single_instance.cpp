#include "app/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A session without $XDG_RUNTIME_DIR whose temporary folder, shared by every user, is a
// folder of the test's own; the environment comes back as it was.
class NoRuntimeFolder
{
public:
    NoRuntimeFolder()
        : m_runtime(qgetenv("XDG_RUNTIME_DIR"))
        , m_tmp(qgetenv("TMPDIR"))
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", m_shared.path().toLocal8Bit());
    }
    ~NoRuntimeFolder()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        qputenv("TMPDIR", m_tmp);
    }
    NoRuntimeFolder(const NoRuntimeFolder &) = delete;
    NoRuntimeFolder &operator=(const NoRuntimeFolder &) = delete;

    QString shared() const { return m_shared.path(); }
    QStringList sharedEntries() const
    {
        return QDir(shared()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                        | QDir::System);
    }
    // The folder the user's runtime files would get in the shared one.
    QString userFolder() const
    {
        return shared() + u"/runtime-"_s + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    }
    // The name the socket once had there, which anyone could work out.
    QString predictableSocket() const { return shared() + u"/quorvane-%1.socket"_s.arg(::getuid()); }

private:
    QByteArray m_runtime;
    QByteArray m_tmp;
    QTemporaryDir m_shared;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultSocketIsTheUsersRuntimeFolder()
    {
        QCOMPARE(SingleInstance::defaultSocketPath(),
                 qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/quorvane.socket"_s);
    }

    // Another user listening at a name worked out from the user id gets nothing: the socket
    // and its lock sit in a folder only the user can enter.
    void withoutRuntimeFolderTheSocketIsPrivate()
    {
        NoRuntimeFolder session;
        QLocalServer stranger;
        stranger.setSocketOptions(QLocalServer::WorldAccessOption);
        QVERIFY(stranger.listen(session.predictableSocket()));

        SingleInstance first;
        QVERIFY(!first.handOffToRunningCopy());
        QVERIFY(first.isListening());
        QVERIFY(!stranger.hasPendingConnections());
        const QFileInfo folder(QFileInfo(first.socketPath()).absolutePath());
        QCOMPARE(folder.absoluteFilePath(), session.userFolder());
        QVERIFY(folder.isDir() && !folder.isSymLink());
        QCOMPARE(folder.ownerId(), uint(::geteuid()));
        QCOMPARE(folder.permissions()
                     & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                         | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::Permissions());
        QStringList expected{folder.fileName(), QFileInfo(session.predictableSocket()).fileName()};
        expected.sort();
        QCOMPARE(session.sharedEntries(), expected);

        SingleInstance second;
        QVERIFY(second.handOffToRunningCopy());
    }

    // A folder of that name that is not the user's alone is not used: nothing is made in
    // it or looked for there, and the copy starts on its own.
    void foreignFolderIsNotShared_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open to everyone") << u"open"_s;
        QTest::newRow("another user's") << u"foreign"_s;
        QTest::newRow("a link to another folder") << u"link"_s;
    }
    void foreignFolderIsNotShared()
    {
        QFETCH(QString, kind);
        NoRuntimeFolder session;
        const QString planted = session.shared() + u"/planted"_s;
        QVERIFY(QDir().mkdir(planted));
        QVERIFY(QFile::setPermissions(planted, QFileDevice::Permissions(0x7777)));
        if (kind == u"link") {
            QVERIFY(QFile::link(planted, session.userFolder()));
        } else {
            QVERIFY(QDir().rename(planted, session.userFolder()));
            if (kind == u"foreign"
                && ::chown(QFile::encodeName(session.userFolder()).constData(), 65534, 65534) != 0)
                QSKIP("Only root can give the folder to another user");
        }

        QCOMPARE(SingleInstance::defaultSocketPath(), QString());
        SingleInstance copy;
        QVERIFY(!copy.handOffToRunningCopy());
        QVERIFY(!copy.isListening());
        const QString target = kind == u"link" ? planted : session.userFolder();
        QCOMPARE(
            QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList());
    }

    // Anything but the one line is dropped; the reopen line is handed on.
    void onlyReopenIsHandedOn()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.filePath(u"q.socket"_s));
        QVERIFY(!first.handOffToRunningCopy());
        QVERIFY(first.isListening());
        QSignalSpy reopens(&first, &SingleInstance::reopenRequested);

        for (const QByteArray &message :
             {QByteArray("hello\n"), QByteArray("reopen now\n"), QByteArray("REOPEN\n")}) {
            QLocalSocket peer;
            peer.connectToServer(first.socketPath());
            QVERIFY(peer.waitForConnected(10000));
            peer.write(message);
            // The server hangs up once it has read the line.
            QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 10000);
        }
        QCOMPARE(reopens.count(), 0);

        // A second start's hand-off works while the first serves the event loop.
        SingleInstance second(first.socketPath());
        QVERIFY(second.handOffToRunningCopy());
        QVERIFY(!second.isListening());
        QTRY_COMPARE_WITH_TIMEOUT(reopens.count(), 1, 10000);
    }

    // A socket file nobody listens on, as a crash leaves it, is taken over.
    void staleSocketIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"q.socket"_s);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = path.toLocal8Bit();
        qstrncpy(address.sun_path, native.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(path));

        SingleInstance next(path);
        QVERIFY(!next.handOffToRunningCopy());
        QVERIFY(next.isListening());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
