/*
 * Tests Http::exchange and its helpers against RawServer, a loopback server that writes raw HTTP
 * bytes by hand. It can also stay silent or send more on an open socket later. ManualClock lets
 * the time-out cases step time one millisecond at a time, and PendingTask holds the coroutine
 * while the test steps. run() waits on the exchange with the system clock instead. The cases cover
 * endpoint joining, status, body and size cap, idle versus whole time-out clocks, same-origin
 * redirects, and proxy bypass for loopback.
 */
#include "platform/Clock.h"
#include "platform/HttpExchange.h"

#include "support/ManualClock.h"
#include "support/PendingTask.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A loopback server that records each request head and answers it with what `respond`
// gives for the request line (nothing: the connection stays silent).
class RawServer : public QTcpServer
{
public:
    using Respond = std::function<std::optional<QByteArray>(const QByteArray &requestLine)>;

    explicit RawServer(Respond respond)
        : m_respond(std::move(respond))
    {
        // Listens on any free loopback port. origin() reads that port back.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since several may arrive before the signal is
            // handled.
            while (QTcpSocket *socket = nextPendingConnection()) {
                sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Takes what has arrived as the request head and records only its first line,
                    // e.g. "GET /x HTTP/1.1".
                    const QByteArray head = socket->readAll();
                    const QByteArray line = head.left(head.indexOf("\r\n"));
                    requestLines.append(line);
                    // A nullopt answer leaves the connection open and silent, which is how the
                    // time-out cases keep a reply from ever ending.
                    if (const std::optional<QByteArray> answer = m_respond(line))
                        socket->write(*answer);
                });
            }
        });
    }

    QString origin() const { return u"http://127.0.0.1:%1"_s.arg(serverPort()); }

    QList<QByteArray> requestLines;
    // Every connection accepted, for a test that sends more later.
    QList<QPointer<QTcpSocket>> sockets;

private:
    Respond m_respond;
};

// Builds a complete closing response. For example, answer(200, "ok") gives "HTTP/1.1 200 X",
// "Content-Length: 2" and "Connection: close" lines, then a blank line and "ok". The reason phrase
// is not checked.
QByteArray answer(int status, const QByteArray &body, const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

// A GET with an empty body. The clock passed in is the one the exchange's time-out follows.
QCoro::Task<Http::Reply> get(Clock &clock, QNetworkAccessManager &network, const QUrl &url,
                             Http::Limits limits)
{
    return Http::exchange(clock, &network, QNetworkRequest(url), "GET", {}, limits);
}

// Blocks until the exchange finishes, using the real clock.
Http::Reply run(QNetworkAccessManager &network, const QUrl &url, Http::Limits limits)
{
    SystemClock clock;
    return QCoro::waitFor(get(clock, network, url, limits));
}

// Ten idle seconds and a 1 MiB cap, so neither limit decides the redirect and proxy cases.
constexpr Http::Limits kRoomy{10s, Http::Limits::Clock::idle, 1024 * 1024};

} // namespace

class TestHttpExchange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endpoint_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // The path is joined after the base: extra trailing slashes collapse, and a base path such
        // as /v1 is kept.
        QTest::newRow("bare host") << u"http://127.0.0.1:11434"_s << u"http://127.0.0.1:11434/api/tags"_s;
        QTest::newRow("trailing slashes")
            << u"https://api.example.com//"_s << u"https://api.example.com/api/tags"_s;
        QTest::newRow("base path kept")
            << u"https://example.com/v1/"_s << u"https://example.com/v1/api/tags"_s;
    }

    void endpoint()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(Http::endpoint(QUrl(base), u"/api/tags"_s), QUrl(expected));
    }

    void answerAndLimits_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: the server never answers
        QTest::addColumn<int>("clock");
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<bool>("tooLarge");

        const int idle = int(Http::Limits::Clock::idle);
        const int whole = int(Http::Limits::Clock::whole);
        QTest::newRow("answer") << answer(200, "ok") << idle << std::optional(200) << "ok"_ba << false
                                << false;
        QTest::newRow("error status keeps its body")
            << answer(500, "{}") << idle << std::optional(500) << "{}"_ba << false << false;
        // The 4096-byte body exceeds the 1024-byte cap. The status is still reported, but the body
        // comes back empty with tooLarge set.
        QTest::newRow("over the cap") << answer(200, QByteArray(4096, 'x')) << idle << std::optional(200)
                                      << QByteArray() << false << true;
        QTest::newRow("silent, idle clock")
            << QByteArray() << idle << std::optional<int>() << QByteArray() << true << false;
        QTest::newRow("silent, whole clock")
            << QByteArray() << whole << std::optional<int>() << QByteArray() << true << false;
    }

    void answerAndLimits()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, clock);
        QFETCH(std::optional<int>, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, timedOut);
        QFETCH(bool, tooLarge);

        RawServer server([reply](const QByteArray &) -> std::optional<QByteArray> {
            if (reply.isEmpty())
                return std::nullopt;
            return reply;
        });
        ManualClock time;
        QNetworkAccessManager network;
        PendingTask<Http::Reply> exchange(
            get(time, network, QUrl(server.origin() + u"/x"_s), {300ms, Http::Limits::Clock(clock), 1024}));
        // With the server silent, 299 ms must leave the exchange running and the 300th millisecond
        // must end it. processEvents gives the exchange a chance to act on the advanced clock.
        if (timedOut) {
            // Only the time-out ends a silent exchange: not a moment before it has run out.
            QTRY_COMPARE_WITH_TIMEOUT(server.requestLines.size(), 1, 10000);
            time.advance(299ms);
            QCoreApplication::processEvents();
            QVERIFY(!exchange.isDone());
            time.advance(1ms);
        }
        QVERIFY(exchange.wait());
        const Http::Reply &out = exchange.result();
        QCOMPARE(out.status, status);
        QCOMPARE(out.body, body);
        QCOMPARE(out.timedOut, timedOut);
        QCOMPARE(out.tooLarge, tooLarge);
    }

    // The idle clock counts from the last byte that moved, so a reply that keeps coming is
    // not cut off; the whole clock ends it at its time whatever arrives.
    void idleClockRestartsWithEachByte_data()
    {
        QTest::addColumn<int>("clock");
        QTest::newRow("idle") << int(Http::Limits::Clock::idle);
        QTest::newRow("whole") << int(Http::Limits::Clock::whole);
    }

    void idleClockRestartsWithEachByte()
    {
        QFETCH(int, clock);
        const bool idle = clock == int(Http::Limits::Clock::idle);
        // With no Content-Length and the socket kept open, the reply never ends by itself. Only a
        // clock can end it.
        RawServer server([](const QByteArray &) {
            return std::optional<QByteArray>("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nab");
        });
        ManualClock time;
        QNetworkAccessManager network;
        PendingTask<Http::Reply> exchange(
            get(time, network, QUrl(server.origin() + u"/x"_s), {300ms, Http::Limits::Clock(clock), 1024}));
        // The reply is looked up as a child of the manager so the test can watch bytes arrive.
        QTRY_VERIFY_WITH_TIMEOUT(network.findChild<QNetworkReply *>(), 10000);
        const QNetworkReply *reply = network.findChild<QNetworkReply *>();
        QTRY_COMPARE_WITH_TIMEOUT(reply->bytesAvailable(), 2, 10000);

        // Bytes arrive at 200 ms, and 300 ms is reached in total. The whole clock ends here. The
        // idle clock has counted only 100 ms since the last bytes, so it needs 200 ms more, to 500
        // ms in all.
        time.advance(200ms);
        server.sockets.first()->write("cd");
        QTRY_COMPARE_WITH_TIMEOUT(reply->bytesAvailable(), 4, 10000);
        // 300 ms since the start, 100 ms since the last bytes.
        time.advance(100ms);
        if (idle) {
            QCoreApplication::processEvents();
            QVERIFY(!exchange.isDone());
            time.advance(199ms);
            QCoreApplication::processEvents();
            QVERIFY(!exchange.isDone());
            time.advance(1ms);
        }
        QVERIFY(exchange.wait());
        // A time-out keeps the status already received but discards the partial body.
        QVERIFY(exchange.result().timedOut);
        QCOMPARE(exchange.result().status, std::optional(200));
        QVERIFY(exchange.result().body.isEmpty());
    }

    // A redirect to the same origin is followed; one to another origin is not, so a key
    // header never reaches another host.
    void redirectsStayOnTheOrigin()
    {
        RawServer other([](const QByteArray &) { return std::optional(answer(200, "elsewhere")); });
        // Same loopback host but a different port, so it is a different origin.
        const QString otherUrl = u"http://localhost:%1/stolen"_s.arg(other.serverPort());
        RawServer server([otherUrl](const QByteArray &line) -> std::optional<QByteArray> {
            if (line.startsWith("GET /same "))
                return answer(302, {}, "Location: /final\r\n");
            if (line.startsWith("GET /cross "))
                return answer(302, {}, "Location: " + otherUrl.toUtf8() + "\r\n");
            return answer(200, "final");
        });
        QNetworkAccessManager network;

        const Http::Reply same = run(network, QUrl(server.origin() + u"/same"_s), kRoomy);
        QCOMPARE(same.status, std::optional(200));
        QCOMPARE(same.body, "final"_ba);

        const Http::Reply cross = run(network, QUrl(server.origin() + u"/cross"_s), kRoomy);
        QVERIFY(cross.error != QNetworkReply::NoError);
        // The cross-origin redirect fails and the other server never sees a request.
        QVERIFY(other.requestLines.isEmpty());
    }

    // With a proxy configured for the application, loopback requests go straight to the
    // service and the rest through the proxy.
    void loopbackBypassesTheProxy()
    {
        RawServer proxy([](const QByteArray &) { return std::optional(answer(200, "via proxy")); });
        RawServer service([](const QByteArray &) { return std::optional(answer(200, "direct")); });
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.serverPort()));
        QNetworkAccessManager network;
        Http::bypassProxyForLoopback(network);

        QCOMPARE(run(network, QUrl(service.origin() + u"/x"_s), kRoomy).body, "direct"_ba);
        QCOMPARE(run(network, QUrl(u"http://localhost:%1/x"_s.arg(service.serverPort())), kRoomy).body,
                 "direct"_ba);
        QVERIFY(proxy.requestLines.isEmpty());

        // An .invalid host cannot be resolved, so only the proxy can answer. The proxy's request
        // line carries the absolute URL.
        QCOMPARE(run(network, QUrl(u"http://quorvane.invalid/x"_s), kRoomy).body, "via proxy"_ba);
        QCOMPARE(proxy.requestLines.size(), 1);
        QVERIFY(proxy.requestLines.first().contains("http://quorvane.invalid/x"));
        // Resetting the application proxy keeps later cases in this process free of it.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }
};

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_http_exchange.moc"
