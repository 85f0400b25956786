#pragma once

#include "platform/OllamaEngine.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// A stand-in for the local translation service (Ollama's HTTP API) on 127.0.0.1 and a
// free port. It answers GET /api/tags, POST /api/pull and POST /api/chat like the real
// service, records every request, and can be told to misbehave per path.
//
//   LocalEngineStub stub;                       // listening once constructed
//   stub.setModels({u"qwen2.5:1.5b"_s});
//   stub.setChatReply([](const QString &text, const QString &) { return u"译:"_s + text; });
//   auto engine = stub.makeEngine(clock);       // an OllamaEngine pointed at the stub
//   services.localEngine = engine.get();
//
// or point an engine made afterwards at it with qputenv("OLLAMA_HOST", stub.hostSetting()).
class LocalEngineStub : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // How one path answers. The default answers at once the way the service would.
    struct Behaviour {
        int delayMs = 0; // answer only after this long
        bool answers = true; // false: accept the request and never answer
        std::optional<int> status; // replace the HTTP status
        std::optional<QByteArray> body; // replace the body (malformed JSON, missing fields, ...)
        qint64 hugeBodyBytes = 0; // > 0: a JSON-looking body of this many bytes

        static Behaviour slow(int ms)
        {
            Behaviour b;
            b.delayMs = ms;
            return b;
        }
        static Behaviour silent()
        {
            Behaviour b;
            b.answers = false;
            return b;
        }
        static Behaviour error(int status, QByteArray body = R"({"error":"stub failure"})")
        {
            Behaviour b;
            b.status = status;
            b.body = std::move(body);
            return b;
        }
        static Behaviour raw(QByteArray body, int status = 200)
        {
            Behaviour b;
            b.status = status;
            b.body = std::move(body);
            return b;
        }
        static Behaviour malformed() { return raw("{\"models\": [ {\"name\": "); }
        static Behaviour huge(qint64 bytes)
        {
            Behaviour b;
            b.hugeBodyBytes = bytes;
            return b;
        }
    };

    struct Request {
        QByteArray method; // "GET", "POST"
        QString path; // "/api/chat"
        QByteArray body;
        QJsonObject json; // the body parsed, empty when it is not a JSON object
        // For /api/chat: the system and user message contents.
        QString systemMessage() const;
        QString userMessage() const;
    };

    // Text of the user message and the system prompt → the assistant's reply.
    using ChatReply = std::function<QString(const QString &text, const QString &systemPrompt)>;

    explicit LocalEngineStub(QObject *parent = nullptr);
    ~LocalEngineStub() override;

    quint16 port() const { return m_port; }
    QUrl url() const; // http://127.0.0.1:<port>
    QByteArray hostSetting() const; // "127.0.0.1:<port>", for OLLAMA_HOST

    // Installed models, as /api/tags lists them. Empty at start.
    void setModels(const QStringList &models);
    QStringList models() const { return m_models; }
    // Default reply: "[translated] " followed by the text.
    void setChatReply(ChatReply reply);
    // Whether a pull succeeds (and adds the model to the list). True at start.
    void setPullSucceeds(bool succeeds) { m_pullSucceeds = succeeds; }
    // Behaviour of one path ("/api/tags", "/api/pull", "/api/chat"); clearBehaviour restores it.
    void setBehaviour(const QString &path, Behaviour behaviour);
    void clearBehaviour(const QString &path);
    // The next `count` requests on `path` get their answer only when the test calls
    // releaseHeld(), which answers every held request in the order they came.
    void holdNext(const QString &path, int count = 1);
    void releaseHeld();
    qsizetype heldCount() const { return m_pending.size(); }
    // A service that is down refuses connections; brought up again, it listens on the
    // same port, so an engine aimed at it finds it there.
    void setReachable(bool reachable);

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // An engine aimed at this stub with short time-outs fit for tests (status 1 s,
    // translation and pull 5 s), running on `clock`; an empty model is the engine's
    // default model.
    LocalTranslation::OllamaEngine::Options engineOptions(const QString &model = {}) const;
    std::unique_ptr<LocalTranslation::OllamaEngine> makeEngine(Clock &clock, const QString &model = {}) const;

Q_SIGNALS:
    void requestReceived(const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    Answer normalAnswer(const Request &request);
    void send(QPointer<QTcpSocket> socket, const Answer &answer);

    quint16 m_port = 0;
    QStringList m_models;
    ChatReply m_chatReply;
    bool m_pullSucceeds = true;
    QMap<QString, Behaviour> m_behaviours;
    QList<Request> m_requests;
    // Connections held open without an answer, closed when the stub goes.
    QList<QPointer<QTcpSocket>> m_held;
    QMap<QString, int> m_holdNext;
    QList<QPair<QPointer<QTcpSocket>, Answer>> m_pending;
};
