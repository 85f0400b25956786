/*
 * Records every request, picks that path's Behaviour and builds an answer from it, or from
 * normalAnswer, which copies the service's tags, pull and chat replies. The answer then goes out
 * at once, after a timer, or when releaseHeld is called. Otherwise it never goes out: the socket
 * is kept in m_held and aborted when the stub is destroyed. send writes one complete HTTP/1.1
 * response and closes the connection.
 */
#include "LocalEngineStub.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Only the number matters to clients; any status not listed gets the generic phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The first message with that role wins; empty when there is none or when "messages" is absent.
QString messageContent(const QJsonObject &body, const QString &role)
{
    for (const QJsonValue &message : body.value(u"messages"_s).toArray()) {
        if (message.toObject().value(u"role"_s).toString() == role)
            return message.toObject().value(u"content"_s).toString();
    }
    return {};
}

// Valid JSON for every path, so only its size can be the fault.
QByteArray hugeBody(qint64 bytes)
{
    const QByteArray head =
        R"({"models":[],"status":"success","done":true,"message":{"role":"assistant","content":")";
    const QByteArray tail = R"("}})";
    // Clamped at zero, so a size smaller than head plus tail gives just head plus tail, longer
    // than asked; from that size up, the body is exactly `bytes` long.
    const qint64 filler = std::max<qint64>(0, bytes - head.size() - tail.size());
    return head + QByteArray(filler, 'a') + tail;
}

} // namespace

QString LocalEngineStub::Request::systemMessage() const
{
    return messageContent(json, u"system"_s);
}

QString LocalEngineStub::Request::userMessage() const
{
    return messageContent(json, u"user"_s);
}

LocalEngineStub::LocalEngineStub(QObject *parent)
    : QAbstractHttpServer(parent)
    , m_chatReply([](const QString &text, const QString &) { return u"[translated] "_s + text; })
{
    // Port 0 lets the system choose a free port; listen returns the one bound, or 0 on failure.
    m_port = listen(QHostAddress::LocalHost, 0);
    Q_ASSERT_X(m_port != 0, "LocalEngineStub", "could not listen on 127.0.0.1");
}

LocalEngineStub::~LocalEngineStub()
{
    // A QPointer turns null once its socket is deleted, so only live held connections are aborted.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_held)) {
        if (socket)
            socket->abort();
    }
}

QUrl LocalEngineStub::url() const
{
    return QUrl(u"http://127.0.0.1:%1"_s.arg(m_port));
}

QByteArray LocalEngineStub::hostSetting() const
{
    return "127.0.0.1:" + QByteArray::number(m_port);
}

void LocalEngineStub::setModels(const QStringList &models)
{
    m_models = models;
}

void LocalEngineStub::setChatReply(ChatReply reply)
{
    m_chatReply = std::move(reply);
}

void LocalEngineStub::setBehaviour(const QString &path, Behaviour behaviour)
{
    m_behaviours.insert(path, std::move(behaviour));
}

void LocalEngineStub::clearBehaviour(const QString &path)
{
    m_behaviours.remove(path);
}

void LocalEngineStub::holdNext(const QString &path, int count)
{
    m_holdNext.insert(path, count);
}

void LocalEngineStub::releaseHeld()
{
    // The queue is taken and emptied before sending, so answers go out in arrival order and later
    // holds start a fresh queue.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &[socket, answer] : pending)
        send(socket, answer);
}

void LocalEngineStub::setReachable(bool reachable)
{
    const QList<QTcpServer *> listening = servers();
    for (QTcpServer *server : listening) {
        if (server->isListening())
            server->close();
    }
    if (reachable) {
        // Reopens on the remembered port so engines already aimed at the stub find it again; the
        // assert catches the port being lost.
        [[maybe_unused]] const quint16 port = listen(QHostAddress::LocalHost, m_port);
        Q_ASSERT_X(port == m_port, "LocalEngineStub", "could not listen on its port again");
    }
}

QList<LocalEngineStub::Request> LocalEngineStub::requests(const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

LocalTranslation::OllamaEngine::Options LocalEngineStub::engineOptions(const QString &model) const
{
    LocalTranslation::OllamaEngine::Options options;
    options.address = url();
    // An empty model leaves the Options default in place.
    if (!model.isEmpty())
        options.model = model;
    options.statusTimeout = std::chrono::milliseconds(1000);
    options.translateTimeout = std::chrono::milliseconds(5000);
    options.pullTimeout = std::chrono::milliseconds(5000);
    return options;
}

std::unique_ptr<LocalTranslation::OllamaEngine> LocalEngineStub::makeEngine(Clock &clock,
                                                                            const QString &model) const
{
    return std::make_unique<LocalTranslation::OllamaEngine>(clock, engineOptions(model));
}

bool LocalEngineStub::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    Request request;
    // Methods other than GET and POST are recorded as "OTHER", which normalAnswer turns into 405.
    request.method = httpRequest.method() == QHttpServerRequest::Method::Get ? QByteArray("GET")
        : httpRequest.method() == QHttpServerRequest::Method::Post           ? QByteArray("POST")
                                                                             : QByteArray("OTHER");
    request.path = httpRequest.url().path();
    request.body = httpRequest.body();
    // A body that is not a JSON object leaves json empty rather than failing.
    request.json = QJsonDocument::fromJson(request.body).object();
    m_requests.append(request);
    Q_EMIT requestReceived(request.path);

    // A path with no behaviour set gets a default Behaviour, which answers normally and at once.
    const Behaviour behaviour = m_behaviours.value(request.path);
    QPointer<QTcpSocket> target(socket);
    // A silent path still records the request and reports it handled, but the socket only waits in
    // m_held.
    if (!behaviour.answers) {
        m_held.append(target);
        return true;
    }

    Answer answer;
    // The huge body comes first, then an explicit body, then the normal answer. A status override
    // applies on top of any of these; e.g. error(503) sets both status and body.
    if (behaviour.hugeBodyBytes > 0)
        answer.body = hugeBody(behaviour.hugeBodyBytes);
    else if (behaviour.body)
        answer.body = *behaviour.body;
    else
        answer = normalAnswer(request);
    if (behaviour.status)
        answer.status = *behaviour.status;

    // Holding is checked before the delay, so a held answer ignores delayMs and waits only for
    // releaseHeld; each held request uses up one of the count.
    if (m_holdNext.value(request.path) > 0) {
        --m_holdNext[request.path];
        m_pending.append({target, answer});
    } else if (behaviour.delayMs > 0) {
        // The timer is tied to the stub, and the QPointer lets send skip a socket that is gone by
        // then.
        QTimer::singleShot(behaviour.delayMs, this, [this, target, answer] { send(target, answer); });
    } else {
        send(target, answer);
    }
    return true;
}

void LocalEngineStub::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    send(socket, {404, R"({"error":"not found"})"});
}

LocalEngineStub::Answer LocalEngineStub::normalAnswer(const Request &request)
{
    // Each installed model is listed under both "name" and "model", with a fixed size.
    if (request.path == u"/api/tags") {
        if (request.method != "GET")
            return {405, R"({"error":"method not allowed"})"};
        QJsonArray models;
        for (const QString &name : std::as_const(m_models))
            models.append(QJsonObject{{u"name"_s, name}, {u"model"_s, name}, {u"size"_s, 986061892}});
        return {200, json({{u"models"_s, models}})};
    }
    if (request.path == u"/api/pull") {
        if (request.method != "POST")
            return {405, R"({"error":"method not allowed"})"};
        if (!m_pullSucceeds)
            return {500, R"({"error":"pull model manifest: file does not exist"})"};
        // The model is read from "model", falling back to "name".
        const QString model =
            request.json.value(u"model"_s).toString(request.json.value(u"name"_s).toString());
        // A model already listed is not added twice; an empty name still reports success but adds
        // nothing.
        if (!model.isEmpty() && !m_models.contains(model))
            m_models.append(model);
        return {200, R"({"status":"success"})"};
    }
    if (request.path == u"/api/chat") {
        if (request.method != "POST")
            return {405, R"({"error":"method not allowed"})"};
        const QString model = request.json.value(u"model"_s).toString();
        // A chat naming an unlisted model gets 404 with that name in the error.
        if (!m_models.contains(model))
            return {404, json({{u"error"_s, u"model \"%1\" not found, try pulling it first"_s.arg(model)}})};
        // The user text and the system prompt go to the configured reply function.
        const QString reply = m_chatReply(request.userMessage(), request.systemMessage());
        return {200,
                json({{u"model"_s, model},
                      {u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, reply}}},
                      {u"done"_s, true}})};
    }
    // Any other path gets 404.
    return {404, R"({"error":"not found"})"};
}

void LocalEngineStub::send(QPointer<QTcpSocket> socket, const Answer &answer)
{
    // The client may have given up and closed the connection meanwhile.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The status line, e.g. "HTTP/1.1 503 Service Unavailable".
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    head += "Content-Type: application/json\r\n";
    // The length comes from the body actually sent, so the client reads exactly that many bytes.
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(answer.body);
    // Closes once the data is queued, matching the "Connection: close" header.
    socket->disconnectFromHost();
}
