#include "app/AppReopenDelegate.h"
#include "app/SingleInstance.h"
#include "settings_store/SettingsStore.h"

#include "support/RecordedShellActions.h"
#include "support/TemporarySettingsStore.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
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

sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    qstrncpy(address.sun_path, native.constData(), sizeof(address.sun_path));
    return address;
}

// A separate process holding `count` connections to the socket at `path` that never say
// anything, until the object goes.
class SilentCrowd
{
public:
    SilentCrowd(const QString &path, int count)
    {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        const sockaddr_un address = addressOf(path);
        m_child = ::fork();
        if (m_child == 0) {
            // Only system calls from here on: this is a copy of a running Qt program.
            ::close(hold[1]);
            for (int i = 0; i < count; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (fd >= 0
                    && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
                    ::close(fd);
            }
            const char done = 1;
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &done, 1);
            char end;
            [[maybe_unused]] const ssize_t heard = ::read(hold[0], &end, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char done = 0;
        m_connected = m_child > 0 && ::read(ready[0], &done, 1) == 1;
        ::close(ready[0]);
    }
    ~SilentCrowd()
    {
        if (m_hold >= 0)
            ::close(m_hold);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }
    SilentCrowd(const SilentCrowd &) = delete;
    SilentCrowd &operator=(const SilentCrowd &) = delete;

    bool connected() const { return m_connected; }

private:
    pid_t m_child = -1;
    int m_hold = -1;
    bool m_connected = false;
};

// This process may open only `more` descriptors besides those it holds, until the object
// goes. The free numbers below the highest one it holds are taken up meanwhile, since a new
// descriptor gets the lowest free number and the limit bounds the numbers.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(int more)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_before);
        int highest = 0;
        const QStringList open =
            QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        for (const QString &fd : open)
            highest = std::max(highest, fd.toInt());
        for (int fd = ::dup(STDIN_FILENO); fd >= 0; fd = ::dup(STDIN_FILENO)) {
            if (fd > highest) {
                ::close(fd);
                break;
            }
            m_gaps.append(fd);
        }
        rlimit lowered = m_before;
        lowered.rlim_cur = rlim_t(highest + 1 + more);
        m_lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit()
    {
        ::setrlimit(RLIMIT_NOFILE, &m_before);
        for (const int fd : std::as_const(m_gaps))
            ::close(fd);
    }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

    bool lowered() const { return m_lowered; }

private:
    rlimit m_before{};
    QList<int> m_gaps;
    bool m_lowered = false;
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

    // Each request a later start hands over reaches the command the tray menu runs for it
    // (the reopen its own); the settings page follows first-run setup, as the menu's does.
    void requestsReachTheirCommands_data()
    {
        QTest::addColumn<SingleInstance::Request>("request");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QStringList>("calls");
        using Request = SingleInstance::Request;
        QTest::newRow("reopen, setup open")
            << Request::reopen << false << QStringList{u"settings:gettingStarted"_s};
        QTest::newRow("reopen, setup done")
            << Request::reopen << true << QStringList{u"settings:preferences"_s};
        QTest::newRow("start") << Request::startSelection << true << QStringList{u"start"_s};
        QTest::newRow("settings, setup open")
            << Request::openSettings << false << QStringList{u"settings:gettingStarted"_s};
        QTest::newRow("settings, setup done")
            << Request::openSettings << true << QStringList{u"settings:preferences"_s};
        QTest::newRow("quit") << Request::quit << true << QStringList{u"quit"_s};
    }
    void requestsReachTheirCommands()
    {
        QFETCH(SingleInstance::Request, request);
        QFETCH(bool, completed);
        QTemporaryDir dir;
        TemporarySettingsStore store;
        store.setBoolean(SettingsKeys::hasCompletedFirstRun, completed);
        RecordedShellActions recorded;
        AppReopenDelegate delegate(recorded.actions(), store);
        SingleInstance first(dir.filePath(u"q.socket"_s));
        QVERIFY(!first.handOffToRunningCopy());
        connect(&first, &SingleInstance::requested, this,
                [&delegate](SingleInstance::Request r) { delegate.handleRequest(r, nullptr); });

        SingleInstance second(first.socketPath());
        QVERIFY(second.handOffToRunningCopy(request));
        QVERIFY(!second.isListening());
        QFETCH(QStringList, calls);
        QTRY_COMPARE_WITH_TIMEOUT(recorded.calls, calls, 10000);

        // Told without taking over, the same request goes the same way.
        recorded.calls.clear();
        SingleInstance third(first.socketPath());
        QVERIFY(third.tellRunningCopy(request));
        QVERIFY(!third.isListening());
        QTRY_COMPARE_WITH_TIMEOUT(recorded.calls, calls, 10000);
    }

    // Anything but a line of the vocabulary is dropped; a request after it still arrives.
    void otherLinesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown word") << QByteArray("hello\n");
        QTest::newRow("word with more") << QByteArray("reopen now\n");
        QTest::newRow("other case") << QByteArray("REOPEN\n");
        QTest::newRow("the option itself") << QByteArray("--quit\n");
        QTest::newRow("longer than any word") << QByteArray("settingssettings\n");
        QTest::newRow("empty line") << QByteArray("\n");
        // No whole line comes: the server hangs up after a short wait.
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("part of a word") << QByteArray("qui");
    }
    void otherLinesAreDropped()
    {
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        SingleInstance first(dir.filePath(u"q.socket"_s));
        QVERIFY(!first.handOffToRunningCopy());
        QVERIFY(first.isListening());
        QSignalSpy requests(&first, &SingleInstance::requested);

        QLocalSocket peer;
        peer.connectToServer(first.socketPath());
        QVERIFY(peer.waitForConnected(10000));
        peer.write(message);
        // The server hangs up once it has read the line.
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 30000);
        QCOMPARE(requests.count(), 0);

        // A second start's hand-off works while the first serves the event loop.
        SingleInstance second(first.socketPath());
        QVERIFY(second.handOffToRunningCopy());
        QVERIFY(!second.isListening());
        QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 10000);
        QCOMPARE(requests.constFirst().constFirst().value<SingleInstance::Request>(),
                 SingleInstance::Request::reopen);
    }

    // Far more silent peers than the process may hold descriptors for: the copy keeps
    // listening where it did, and a later start's request still arrives while they wait.
    void aCrowdOfSilentPeersBeyondTheDescriptorLimit()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.filePath(u"q.socket"_s));
        QVERIFY(!first.handOffToRunningCopy());
        QSignalSpy requests(&first, &SingleInstance::requested);

        SilentCrowd crowd(first.socketPath(), 300);
        QVERIFY(crowd.connected());
        {
            DescriptorLimit limit(8);
            QVERIFY(limit.lowered());
            // The copy takes what connections it can meanwhile.
            QTest::qWait(1000);
        }
        QVERIFY(first.isListening());
        QVERIFY(QFileInfo(first.socketPath()).exists());

        SingleInstance second(first.socketPath());
        QVERIFY(second.handOffToRunningCopy(SingleInstance::Request::openSettings));
        QVERIFY(!second.isListening());
        QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 10000);
        QCOMPARE(requests.constFirst().constFirst().value<SingleInstance::Request>(),
                 SingleInstance::Request::openSettings);
    }

    // With no copy running, a request told to nobody finds no one and leaves nothing behind
    // (the quit ends there); a hand-off makes this copy the one that listens, and the
    // program then runs the request itself.
    void noCopyRunning()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"q.socket"_s);
        SingleInstance quitter(path);
        QVERIFY(!quitter.tellRunningCopy(SingleInstance::Request::quit));
        QVERIFY(!quitter.isListening());
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList());

        SingleInstance starter(path);
        QVERIFY(!starter.handOffToRunningCopy(SingleInstance::Request::startSelection));
        QVERIFY(starter.isListening());
        SingleInstance next(path);
        QVERIFY(next.tellRunningCopy(SingleInstance::Request::quit));
    }

    // A socket file nobody listens on, as a crash leaves it, is taken over.
    void staleSocketIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"q.socket"_s);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        const sockaddr_un address = addressOf(path);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(path));

        SingleInstance next(path);
        QVERIFY(!next.handOffToRunningCopy());
        QVERIFY(next.isListening());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
