#include "app/SingleInstance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultSocketIsTheUsersRuntimeFolder()
    {
        QCOMPARE(SingleInstance::defaultSocketPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/quorvane.socket"_s);
    }

    // Anything but the one line is dropped; the reopen line is handed on.
    void onlyReopenIsHandedOn()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.filePath(u"q.socket"_s));
        QVERIFY(!first.handOffToRunningCopy());
        QVERIFY(first.isListening());
        QSignalSpy reopens(&first, &SingleInstance::reopenRequested);

        for (const QByteArray &message : {QByteArray("hello\n"), QByteArray("reopen now\n"), QByteArray("REOPEN\n")}) {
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
