/*
 * A loopback HTTP server for tests that records each incoming request as a StubRequest and writes
 * a hand-built HTTP/1.1 reply straight to the socket. handleRequest takes the reply from the
 * responder when one is set, else from the front of the queue, else a 500 error. It then answers
 * at once, after a timer, parks the socket in m_pending until releaseHeld(), or keeps it silent in
 * m_held. answer() writes the status line and headers itself, so huge and truncated bodies can
 * disagree with Content-Length, and it closes the connection after each reply.
 */
#include "DeepSeekStub.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

QByteArray StubRequest::header(const QByteArray &name) const
{
    // Linear scan where the first match wins if a name repeats; an absent header and an empty
    // value both give an empty array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool StubRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString StubRequest::messageContent(int index) const
{
    // Malformed JSON, a missing "messages" array or an out-of-range index all fall through to
    // empty values, so the result is an empty string rather than an error.
    const QJsonArray messages = QJsonDocument::fromJson(body).object().value(u"messages"_s).toArray();
    return messages.at(index).toObject().value(u"content"_s).toString();
}

QString StubRequest::askedText() const
{
    const QString user = messageContent(1);
    // Labels are tried in order, and for each the last occurrence wins, so earlier quoted text in
    // the prompt is skipped; the rest of the message after the label is returned.
    for (const QString &label : {u"当前片段原文：\n"_s, u"原文：\n"_s}) {
        const qsizetype at = user.lastIndexOf(label);
        if (at >= 0)
            return user.mid(at + label.size());
    }
    return {};
}

StubReply StubReply::chat(const QString &content)
{
    const QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, content}};
    const QJsonObject choice{{u"index"_s, 0}, {u"message"_s, message}, {u"finish_reason"_s, u"stop"_s}};
    const QJsonObject root{
        {u"id"_s, u"stub"_s}, {u"object"_s, u"chat.completion"_s}, {u"choices"_s, QJsonArray{choice}}};
    // Goes through json(), so the reply carries status 200 and the default JSON content type.
    return json(200, QJsonDocument(root).toJson(QJsonDocument::Compact));
}

StubReply StubReply::json(int status, const QByteArray &body)
{
    StubReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

StubReply StubReply::error(int status, const QString &message)
{
    const QJsonObject error{{u"message"_s, message}, {u"type"_s, u"invalid_request_error"_s}};
    return json(status, QJsonDocument(QJsonObject{{u"error"_s, error}}).toJson(QJsonDocument::Compact));
}

StubReply StubReply::models(const QStringList &ids)
{
    QJsonArray data;
    for (const QString &id : ids)
        data.append(QJsonObject{{u"id"_s, id}, {u"object"_s, u"model"_s}, {u"owned_by"_s, u"deepseek"_s}});
    return json(200,
                QJsonDocument(QJsonObject{{u"object"_s, u"list"_s}, {u"data"_s, data}})
                    .toJson(QJsonDocument::Compact));
}

StubReply StubReply::never()
{
    StubReply reply;
    reply.kind = Kind::never;
    return reply;
}

StubReply StubReply::huge(qint64 size, bool announceLength)
{
    StubReply reply;
    reply.kind = Kind::huge;
    reply.hugeSize = size;
    reply.announceLength = announceLength;
    return reply;
}

StubReply StubReply::truncated(const QByteArray &body)
{
    StubReply reply;
    reply.kind = Kind::truncated;
    reply.body = body;
    return reply;
}

StubReply StubReply::redirect(int status, const QUrl &location)
{
    StubReply reply;
    reply.status = status;
    // The body stays empty, so answer() sends Content-Length: 0 beside the Location header.
    reply.extraHeaders.append({QByteArrayLiteral("Location"), location.toEncoded()});
    return reply;
}

StubReply StubReply::delayed(int ms) const
{
    // Works on a copy, so one base reply can be reused with different delays.
    StubReply reply = *this;
    reply.delayMs = ms;
    return reply;
}

StubReply StubReply::held() const
{
    StubReply reply = *this;
    reply.heldUntilReleased = true;
    return reply;
}

DeepSeekStub::DeepSeekStub(QObject *parent)
    : QAbstractHttpServer(parent)
{
    // Port 0 asks the system for a free port, and listen() returns the one it chose.
    m_port = listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(m_port != 0);
}

DeepSeekStub::~DeepSeekStub()
{
    // QPointer yields null for sockets already deleted, so only live connections are aborted.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_held)) {
        if (socket)
            socket->abort();
    }
}

QUrl DeepSeekStub::baseUrl() const
{
    return QUrl(u"http://127.0.0.1:%1"_s.arg(m_port));
}

void DeepSeekStub::enqueue(const StubReply &reply)
{
    m_queue.append(reply);
}

void DeepSeekStub::setResponder(std::function<StubReply(const StubRequest &)> responder)
{
    m_responder = std::move(responder);
}

bool DeepSeekStub::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    StubRequest recorded;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        recorded.method = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        recorded.method = "POST";
        break;
    case QHttpServerRequest::Method::Put:
        recorded.method = "PUT";
        break;
    case QHttpServerRequest::Method::Delete:
        recorded.method = "DELETE";
        break;
    default:
        recorded.method = "OTHER";
        break;
    }
    recorded.path = request.url().path();
    recorded.headers = request.headers();
    recorded.body = request.body();
    // Recorded before the reply is chosen, so tests see every request, including the ones that are
    // never answered.
    m_requests.append(recorded);

    StubReply reply;
    if (m_responder)
        reply = m_responder(recorded);
    else if (!m_queue.isEmpty())
        reply = m_queue.takeFirst();
    else
        reply = StubReply::error(500, u"stub: no reply queued"_s);

    // Guards the socket, since a delayed or held answer may run after the client has dropped the
    // connection.
    QPointer<QTcpSocket> guarded(socket);
    // never beats held, and held beats delay, so a held reply with a delay is answered right away
    // once released.
    if (reply.kind == StubReply::Kind::never) {
        m_held.append(guarded);
    } else if (reply.heldUntilReleased) {
        m_pending.append({guarded, reply});
    } else if (reply.delayMs > 0) {
        QTimer::singleShot(reply.delayMs, this, [this, guarded, reply] { answer(guarded, reply); });
    } else {
        answer(guarded, reply);
    }
    Q_EMIT requestReceived();
    return true;
}

void DeepSeekStub::releaseHeld()
{
    // Empties m_pending before answering, so heldCount() is 0 afterwards.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &[socket, reply] : pending)
        answer(socket, reply);
}

void DeepSeekStub::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // Drops the connection without any reply.
    socket->abort();
}

void DeepSeekStub::answer(QPointer<QTcpSocket> socket, const StubReply &reply)
{
    if (!socket)
        return;
    QByteArray body = reply.body;
    // For truncated replies the announced length keeps the full size while the body is halved: a
    // 10-byte body is announced as 10 and only 5 bytes are sent.
    qint64 announced = body.size();
    bool sendLength = true;
    if (reply.kind == StubReply::Kind::huge) {
        body = QByteArray(reply.hugeSize, 'x');
        announced = body.size();
        sendLength = reply.announceLength;
    } else if (reply.kind == StubReply::Kind::truncated) {
        body.truncate(body.size() / 2);
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.extraHeaders)
        head += name + ": " + value + "\r\n";
    if (sendLength)
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    // One request per connection keeps the raw answers simple.
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(body);
    // disconnectFromHost lets the queued bytes go out before the socket closes.
    socket->disconnectFromHost();
}
